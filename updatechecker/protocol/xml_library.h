#ifndef UPDATECHECKER_PROTOCOL_XML_LIBRARY_H_
#define UPDATECHECKER_PROTOCOL_XML_LIBRARY_H_

#include <libxml/globals.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlwriter.h>
#include <libxml/xpath.h>

#include <memory>
#include <string>

#include "base/shared_library.h"

namespace talvo {

// libxml2's entry points, loaded when the run first writes a request or
// reads an answer. Kept out of the program's own list of libraries: libxml2
// brings ICU's two large libraries, which every start would otherwise map
// and relocate, and in which every symbol the window's toolkit binds would
// be looked for first.
struct XmlLibrary {
  // Opens libxml2, binds the entry points below and readies its parser
  // once for the process.
  bool Load(std::string* error);

  std::unique_ptr<base::SharedLibrary> library;
  decltype(&xmlNewDoc) new_doc = nullptr;
  decltype(&xmlFreeDoc) free_doc = nullptr;
  decltype(&xmlNewNode) new_node = nullptr;
  decltype(&xmlFreeNode) free_node = nullptr;
  decltype(&xmlNewProp) new_prop = nullptr;
  decltype(&xmlDocGetRootElement) doc_get_root_element = nullptr;
  decltype(&xmlDocSetRootElement) doc_set_root_element = nullptr;
  decltype(&xmlDocDumpMemory) doc_dump_memory = nullptr;
  decltype(&xmlStrcmp) str_cmp = nullptr;
  decltype(&xmlNewTextWriterTree) new_text_writer_tree = nullptr;
  decltype(&xmlFreeTextWriter) free_text_writer = nullptr;
  decltype(&xmlTextWriterStartElement) text_writer_start_element = nullptr;
  decltype(&xmlTextWriterEndElement) text_writer_end_element = nullptr;
  decltype(&xmlTextWriterWriteAttribute) text_writer_write_attribute = nullptr;
  decltype(&xmlTextWriterFlush) text_writer_flush = nullptr;
  decltype(&xmlNewParserCtxt) new_parser_ctxt = nullptr;
  decltype(&xmlFreeParserCtxt) free_parser_ctxt = nullptr;
  decltype(&xmlCtxtReadMemory) ctxt_read_memory = nullptr;
  decltype(&xmlStopParser) stop_parser = nullptr;
  decltype(&xmlSetGenericErrorFunc) set_generic_error_func = nullptr;
  // The calling thread's error handler and its context, as the header's
  // xmlGenericError and xmlGenericErrorContext read them.
  decltype(&__xmlGenericError) generic_error = nullptr;
  decltype(&__xmlGenericErrorContext) generic_error_context = nullptr;
  decltype(&xmlXPathNewContext) xpath_new_context = nullptr;
  decltype(&xmlXPathFreeContext) xpath_free_context = nullptr;
  decltype(&xmlXPathEvalExpression) xpath_eval_expression = nullptr;
  decltype(&xmlXPathFreeObject) xpath_free_object = nullptr;
  // The library's own variable: what frees the text it hands out.
  xmlFreeFunc* free = nullptr;
};

// libxml2, loaded on the first call from any thread; null when it cannot
// be loaded, which the log says once with the loader's reason. No request
// can then be written and no answer read.
const XmlLibrary* Xml();

}  // namespace talvo

#endif  // UPDATECHECKER_PROTOCOL_XML_LIBRARY_H_
