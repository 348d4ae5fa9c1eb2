// The walk's steps into the parts of the programs that the commands alone
// seldom reach: Zentrix's own windows and the documents it writes, the
// import of foreign formats through the office converter, a dBASE table
// with records under the database commands, a print into a PDF file, and
// table rows with codes in line-lock mode for the table editing keys. Each
// such step checks its own result; its faults are taken by the walk after
// the step. Every choice comes from a generator of its own, seeded from the
// walk's seed, so that a replay takes the same path.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace app {
class CEFADApp;
}
namespace platform {
class RecordingLauncher;
}

namespace walk {

class Answerer;

struct ReachContext {
  int seed = 1;
  std::filesystem::path sourceFolder;
  // The walk's own folder, made and removed by the walk.
  std::filesystem::path folder;
  std::function<app::CEFADApp*()> app;
  std::function<void(const std::string&)> log;
  std::function<void(const std::string&)> setPlace;
  std::function<void()> settle;
  platform::RecordingLauncher* launcher = nullptr;
  Answerer* answerer = nullptr;
};

class Reach {
 public:
  explicit Reach(ReachContext context);
  ~Reach();

  // Whether this step goes into one of the parts above (drawn from the
  // reach's own generator): 9 steps in 100, or the share EFAD_WALK_REACH
  // gives (0 for none, 100 for every step).
  bool Wants();
  // Runs one such step; its description.
  std::string Step();
  // Runs a step of one kind: "zentrix", "import", "database", "pdf" or
  // "table".
  std::string StepOf(const std::string& kind);
  // The faults the steps found since the last call.
  std::vector<std::string> TakeFaults();
  // Closes what the steps left open (Zentrix's window).
  void Finish();
  // What the steps compared, by kind, for the walk's figures.
  std::map<std::string, int> reached;
  // What they left uncompared, by kind, printed at the seed's end.
  std::map<std::string, int> skipped;

 private:
  struct Zentrix;
  int Pick(int n) { return n <= 0 ? 0 : static_cast<int>(random_() % static_cast<unsigned>(n)); }
  bool Chance(int percent) { return Pick(100) < percent; }
  void Log(const std::string& text);
  void Fault(const std::string& what) { faults_.push_back(what); }

  std::string ZentrixStep();
  std::string ForeignImport();
  std::string DatabaseTable();
  std::string PrintToPdf();
  std::string TableBlanks();
  // Opens in EFAD2000 each document Zentrix asked it to open since the
  // last look, and checks each script it wrote.
  void TakeZentrixOutput(const std::string& what);

  ReachContext c_;
  std::mt19937 random_;
  std::vector<std::string> faults_;
  std::unique_ptr<Zentrix> zentrix_;
  std::size_t launched_ = 0;
  int pdfs_ = 0;
  int conversions_ = 0;
};

}  // namespace walk
