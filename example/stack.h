/* stack.h - a fixed-size stack of numbers */
#define STACK_SIZE 32
void push(long v);
long pop(void);
int depth(void);
