// EFAD2000 started with little address space to spare: the address space
// the process may have is set to what it holds when it begins plus the room
// given, then the program runs with the words that follow.
//
//   efad_short_of_room <room in MiB> <the program's words>...
//
// The room counts from what the process holds, not from nothing, so that
// the start sees the same room in a build whose runtime maps much at the
// beginning (a sanitizer's shadow memory) as in a plain one.
#include <sys/resource.h>

#include <cstddef>
#include <cstdlib>

#include "app/shell/program.h"
#include "platform/process_memory.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::size_t room = std::strtoull(argv[1], nullptr, 10) << 20;
  const std::size_t held = platform::AddressSpaceBytes();
  if (held == 0 || room == 0) return 2;
  const rlimit limit{held + room, held + room};
  if (::setrlimit(RLIMIT_AS, &limit) != 0) return 2;
  argv[1] = argv[0];
  return app::RunEfad2000(argc - 1, argv + 1);
}
