/* A library that calls a function no library defines, as a module built
   against a newer toolkit than the one installed does. */
void talvo_function_nobody_defines(void);

void talvo_calls_a_missing_function(void) {
  talvo_function_nobody_defines();
}
