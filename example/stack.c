/* stack.c - a fixed-size stack of numbers */
#include "stack.h"

static long items[STACK_SIZE];
static int top;

void push(long v) { if (top < STACK_SIZE) items[top++] = v; }
long pop(void) { return top > 0 ? items[--top] : 0; }
int depth(void) { return top; }
