// json_board: reading a 5 MB board.json with our strict reader against a general-purpose
// JSON parser (nlohmann::json, a benchmark-only dependency) on the same bytes.
#include <nlohmann/json.hpp>

#include <stdexcept>

#include "records/records.hpp"
#include "support/bench_support.hpp"

namespace hm::bench {
namespace {

std::vector<Task> generated_tasks(std::size_t count) {
  static constexpr const char* statuses[] = {"todo", "in_progress", "done", "important", "stopped"};
  static constexpr const char* columns[] = {"col_todo", "col_doing", "col_done", "col_parking"};
  std::vector<Task> tasks(count);
  for (std::size_t i = 0; i < count; ++i) {
    Task& t = tasks[i];
    t.id = "3f2a" + std::to_string(1000000 + i * 7919);
    t.title = "Prepare the \"quarterly\" review, part " + std::to_string(i);
    t.note = note_text(200 + (i * 131) % 400, i);  // line breaks and non-ASCII text to escape
    t.owner_name = i % 3 ? "Zoë Example" : "";
    t.owner_email = i % 3 ? "zoe@example.org" : "";
    t.status = statuses[i % 5];
    t.column = columns[i % 4];
    t.sort_order = static_cast<double>(i) * 1.25;
    t.created_at = 1.7e12 + static_cast<double>(i) * 60000.0;
    t.updated_at = t.created_at + 1500.0;
  }
  return tasks;
}

// The stored form as the Board writer produces it, grown to about `target` bytes.
const std::string& board_bytes() {
  static const std::string bytes = [] {
    const std::size_t target = scaled(5 * 1024 * 1024, 64 * 1024);
    BoardFile board{std::string(board_format), 1, "1700000000", generated_tasks(100)};
    const std::size_t per_task = write_board_file(board).size() / 100;
    board.tasks = generated_tasks(target / per_task + 1);
    return write_board_file(board);
  }();
  return bytes;
}

void board_ours() {
  auto board = read_board_file(board_bytes());
  if (!board) throw std::runtime_error("read_board_file: " + board.error().text);
  benchmark::DoNotOptimize(board->tasks.data());
}

void board_baseline() {
  auto parsed = nlohmann::json::parse(board_bytes());
  benchmark::DoNotOptimize(parsed.size());
}

void register_benchmarks() { add_pair("json_board", board_ours, board_baseline); }

}  // namespace
}  // namespace hm::bench

int main(int argc, char** argv) { return hm::bench::run_suite(argc, argv, hm::bench::register_benchmarks); }
