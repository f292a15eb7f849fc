// A MAKE.EXE that does nothing and ends at once with status 0, so that a
// timed run of the tool goes all the way through without building anything.
int main() { return 0; }
