/* lexer.h - splits an expression into tokens */
enum token { T_NUM, T_OP, T_END, T_BAD };
enum token next_token(const char **p, long *value, char *op);
