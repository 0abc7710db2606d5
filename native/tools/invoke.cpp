// Headless driver: the command table and service behind a JSON-lines protocol.
#include <iostream>
int main() {
  std::cerr << "harrowmere-invoke: command table not built yet\n";
  return 1;
}
