// The batch of outside changes: which entries a sequence of reports leaves for the page.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "workspace/change_batch.hpp"

namespace {

using ::testing::ElementsAreArray;

// "created Notes/a.md" and the like, both ways.
std::vector<std::string> run(const std::vector<std::string>& reports, hm::ChangeCoalescer::Limits limits) {
  // Each report is split at its first space into kind and path; a line without a space gives an
  // empty path, and "changed " gives kind changed with the empty root path.
  hm::ChangeCoalescer batch(limits);
  for (const auto& line : reports) {
    const auto space = line.find(' ');
    batch.add(line.substr(0, space), space == std::string::npos ? std::string() : line.substr(space + 1));
  }
  std::vector<std::string> out;
  // take gives the batch in order; each entry is turned back into "kind path" to compare with the
  // expected list.
  for (const auto& change : batch.take()) out.push_back(change.kind + " " + change.relative_path);
  return out;
}

std::vector<std::string> numbered(const std::string& kind, const std::string& folder, int count) {
  std::vector<std::string> out;
  // numbered("created", "F", 3) gives created F/f1.md, created F/f2.md and created F/f3.md.
  for (int i = 1; i <= count; ++i) out.push_back(kind + " " + folder + "/f" + std::to_string(i) + ".md");
  return out;
}

// a is taken by value, so the left list's copy is extended and returned.
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct Case {
  const char* what;
  std::vector<std::string> reports;
  std::vector<std::string> batch;
};

TEST(ChangeCoalescer, ReportSequencesGiveTheseBatches) {
  // Under these limits the cases show four changes in one folder folding into that folder while
  // three stay, and six entries in all folding level by level while five stay.
  const hm::ChangeCoalescer::Limits small{3, 5};
  const std::vector<Case> cases = {
      {"single changes keep their order", {"modified Notes/b.md", "created Projects", "removed a.md"},
       {"modified Notes/b.md", "created Projects", "removed a.md"}},
      {"a path again keeps its place; a made file stays made", {"created a.md", "modified b.md", "modified a.md"},
       {"created a.md", "modified b.md"}},
      {"a removal always shows", {"created a.md", "removed a.md"}, {"removed a.md"}},
      {"a path made again after its removal", {"removed a.md", "created a.md"}, {"created a.md"}},
      {"a rename's two names", {"modified Old", "modified New"}, {"modified Old", "modified New"}},
      {"what lies below a path in the batch adds nothing",
       {"created Flood", "created Flood/a.md", "created Flood/sub", "modified Flood/sub/b.md"}, {"created Flood"}},
      {"a folder after its contents takes their place", {"modified A/x.md", "modified B/y.md", "removed A"},
       {"modified B/y.md", "removed A"}},
      {"more changes in one folder than the limit become the folder", numbered("created", "F", 4),
       {"changed F"}},
      {"the limit is counted per folder", numbered("created", "F", 3) + numbered("created", "G", 2),
       numbered("created", "F", 3) + numbered("created", "G", 2)},
      {"a folder's entry counts in its own folder",
       numbered("created", "Top/A", 4) + numbered("created", "Top/B", 4) + numbered("created", "Top/C", 4) +
           numbered("created", "Top/D", 4),
       {"changed Top"}},
      {"too many entries fold into their folders, level by level",
       {"modified X/A/a.md", "modified X/B/b.md", "modified X/C/c.md", "modified Y/D/d.md", "modified Y/E/e.md",
        "modified Y/F/f.md"},
       {"changed X", "changed Y"}},
      {"the root stands for everything", {"modified a.md", "changed ", "created b.md", "removed Notes"}, {"changed "}},
      {"a folder's entry stays a folder's entry", numbered("created", "F", 4) + std::vector<std::string>{"modified F"},
       {"changed F"}},
      {"but its removal shows", numbered("created", "F", 4) + std::vector<std::string>{"removed F"}, {"removed F"}},
  };
  // Each case runs on a fresh coalescer, so nothing carries between cases; c.what names the
  // failing one.
  for (const auto& c : cases) {
    EXPECT_THAT(run(c.reports, small), ElementsAreArray(c.batch)) << c.what;
  }
}

TEST(ChangeCoalescer, FortyThousandNewFilesAreOneEntryAndTheBatchStartsAfresh) {
  // Default limits, unlike the small ones in the table above.
  hm::ChangeCoalescer batch;
  batch.add("created", "Flood");
  // Every file lies below Flood, already in the batch, so each adds nothing and the first batch
  // holds Flood alone.
  for (int i = 0; i < 40000; ++i) batch.add("created", "Flood/n" + std::to_string(i) + ".md");
  auto first = batch.take();
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].relative_path, "Flood");
  // take leaves the coalescer empty for the next window.
  EXPECT_TRUE(batch.empty());
  // The next window of the same burst: its files are too many to name one by one.
  for (int i = 40000; i < 40100; ++i) batch.add("created", "Flood/n" + std::to_string(i) + ".md");
  batch.add("modified", "Notes/plan.md");
  auto second = batch.take();
  ASSERT_EQ(second.size(), 2u);
  EXPECT_EQ(second[0].kind + " " + second[0].relative_path, "changed Flood");
  EXPECT_EQ(second[1].kind + " " + second[1].relative_path, "modified Notes/plan.md");
}

}  // namespace
