/* vector.c - sums over arrays of numbers */
#include "vector.h"

long vsum(const long *v, int n)
{
    long s = 0;
    while (n-- > 0) s += *v++;
    return s;
}
