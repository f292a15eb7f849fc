/* lexer.c - splits an expression into tokens */
#include <ctype.h>
#include "lexer.h"
#include "calc.h"

enum token next_token(const char **p, long *value, char *op)
{
    while (**p == ' ') ++*p;
    /* The cursor stays on the NUL, so a further call gives T_END again. */
    if (**p == '\0') return T_END;
    if (isdigit((unsigned char)**p)) {
        *value = 0;
        while (isdigit((unsigned char)**p)) *value = *value * 10 + (*(*p)++ - '0');
        /* A number has no sign here: "-5" comes out as the operator - and then 5. */
        return T_NUM;
    }
    *op = *(*p)++;
    return (*op == '+' || *op == '-' || *op == '*') ? T_OP : T_BAD;
}
