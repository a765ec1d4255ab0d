/* Stands in for the toolkit's main library on a machine whose toolkit is
   older than the window's module: it loads, but has none of the functions
   the module calls. */
int talvo_toolkit_without_functions = 1;
