/* The window's module, built beside the program and carried inside it as
   read-only data (toolkit_loader_linux.cc). */
        .section .rodata.talvo_toolkit_module, "a"
        .balign 64
        .globl talvo_toolkit_module_begin
        .hidden talvo_toolkit_module_begin
talvo_toolkit_module_begin:
        .incbin TALVO_TOOLKIT_MODULE_FILE
        .globl talvo_toolkit_module_end
        .hidden talvo_toolkit_module_end
talvo_toolkit_module_end:
        .section .note.GNU-stack, "", @progbits
