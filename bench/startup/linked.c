/* A program that links libtolvex and does nothing: what start-up costs a game
 * before its first line runs. The call is never made; it only keeps the
 * library among the program's dependencies. */
#include "tolvex/tolvex_host.h"

int main(int argc, char** argv) {
  (void)argv;
  return argc > 99 ? tolvex_result_text(argc)[0] : 0;
}
