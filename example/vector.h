/* vector.h - sums over arrays of numbers */
long vsum(const long *v, int n);
