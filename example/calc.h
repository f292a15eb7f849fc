/* calc.h - the calculator's entry points */
int calc_eval(const char *expr, long *result);
