/* The baseline of bench_startup: a program that does nothing. */
int main(void) { return 0; }
