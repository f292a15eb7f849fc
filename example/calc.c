/* calc.c - evaluates postfix expressions read from the command line */
#include <stdio.h>
#include "calc.h"
#include "stack.h"
#include "lexer.h"

int calc_eval(const char *expr, long *result)
{
    long value;
    char op;
    enum token t;
    while ((t = next_token(&expr, &value, &op)) != T_END) {
        if (t == T_BAD) return 0;
        if (t == T_NUM) { push(value); continue; }
        if (depth() < 2) return 0;
        /* The right operand lies on top and comes off first: for "7 2 -" value is 2, the next pop
           gives 7, and 5 is pushed. */
        value = pop();
        switch (op) {
        case '+': push(pop() + value); break;
        case '-': push(pop() - value); break;
        case '*': push(pop() * value); break;
        default: return 0;
        }
    }
    /* Numbers left over, as in "1 2", or none at all, as in an empty text, make the expression
       fail. */
    if (depth() != 1) return 0;
    *result = pop();
    return 1;
}

int main(int argc, char *argv[])
{
    long r;
    if (argc < 2 || !calc_eval(argv[1], &r)) {
        puts("usage: calc \"2 3 + 4 *\"");
        return 1;
    }
    printf("%ld\n", r);
    return 0;
}
