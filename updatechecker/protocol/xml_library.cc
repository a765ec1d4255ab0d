/*
 * Opens libxml2 at run time, binds the entry points that XmlLibrary holds, and hands the process
 * one loaded instance through Xml(). Load binds the symbols in order and stops at the first one
 * that fails, because the && chain short-circuits. Each step is given |error| to report into.
 * xmlInitParser runs only after every binding has succeeded.
 */
#include "updatechecker/protocol/xml_library.h"

namespace talvo {
namespace {

// The soname of libxml2's ABI since 2.0.
constexpr char kLibraryName[] = "libxml2.so.2";

}  // namespace

bool XmlLibrary::Load(std::string* error) {
  library = base::SharedLibrary::Open(kLibraryName, error);
  // xmlInitParser is needed only here, so it is bound into a local rather than a member.
  decltype(&xmlInitParser) init_parser = nullptr;
  bool bound =
      library && library->Bind("xmlInitParser", &init_parser, error) &&
      library->Bind("xmlNewDoc", &new_doc, error) &&
      library->Bind("xmlFreeDoc", &free_doc, error) &&
      library->Bind("xmlNewNode", &new_node, error) &&
      library->Bind("xmlFreeNode", &free_node, error) &&
      library->Bind("xmlNewProp", &new_prop, error) &&
      library->Bind("xmlDocGetRootElement", &doc_get_root_element, error) &&
      library->Bind("xmlDocSetRootElement", &doc_set_root_element, error) &&
      library->Bind("xmlDocDumpMemory", &doc_dump_memory, error) &&
      library->Bind("xmlStrcmp", &str_cmp, error) &&
      library->Bind("xmlNewTextWriterTree", &new_text_writer_tree, error) &&
      library->Bind("xmlFreeTextWriter", &free_text_writer, error) &&
      library->Bind("xmlTextWriterStartElement", &text_writer_start_element,
                    error) &&
      library->Bind("xmlTextWriterEndElement", &text_writer_end_element,
                    error) &&
      library->Bind("xmlTextWriterWriteAttribute", &text_writer_write_attribute,
                    error) &&
      library->Bind("xmlTextWriterFlush", &text_writer_flush, error) &&
      library->Bind("xmlNewParserCtxt", &new_parser_ctxt, error) &&
      library->Bind("xmlFreeParserCtxt", &free_parser_ctxt, error) &&
      library->Bind("xmlCtxtReadMemory", &ctxt_read_memory, error) &&
      library->Bind("xmlStopParser", &stop_parser, error) &&
      library->Bind("xmlSetGenericErrorFunc", &set_generic_error_func, error) &&
      library->Bind("__xmlGenericError", &generic_error, error) &&
      library->Bind("__xmlGenericErrorContext", &generic_error_context,
                    error) &&
      library->Bind("xmlXPathNewContext", &xpath_new_context, error) &&
      library->Bind("xmlXPathFreeContext", &xpath_free_context, error) &&
      library->Bind("xmlXPathEvalExpression", &xpath_eval_expression, error) &&
      library->Bind("xmlXPathFreeObject", &xpath_free_object, error) &&
      library->Bind("xmlFree", &free, error);
  // On failure, the members bound before the failing symbol stay set, but the caller only sees
  // false.
  if (!bound)
    return false;
  // Its global tables are set up once here, before any thread parses.
  init_parser();
  return true;
}

// The string opens the log line written when loading fails, before the loader's reason.
const XmlLibrary* Xml() {
  return base::LoadOnce<XmlLibrary>(
      "[AU] No request can be written and no answer read: ");
}

}  // namespace talvo
