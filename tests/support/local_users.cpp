/*
 * Makes a group and users by running the system's tools in child processes, and runs programs
 * under those users' ids. Callers use the short names they gave; Find turns one into the record of
 * the real account, on which the id getters and Run rely. The record list and the group name hold
 * only what a tool reported as made, which tells the destructor what to remove.
 */
#include "support/local_users.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace efadtest {

namespace {

// Runs one of the system's tools; whether it ended with 0.
bool Tool(const std::vector<std::string>& words) {
  const pid_t child = ::fork();
  if (child < 0) return false;
  if (child == 0) {
    std::vector<char*> argv;
    std::vector<std::string> copy = words;
    for (std::string& w : copy) argv.push_back(w.data());
    argv.push_back(nullptr);
    // Only standard output is dropped, so a tool's complaints still reach the test's standard
    // error.
    const int null = ::open("/dev/null", O_WRONLY);
    if (null >= 0) ::dup2(null, 1);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {}
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

bool LocalUsers::Available() { return ::geteuid() == 0; }

LocalUsers::LocalUsers(const std::string& group, const std::vector<std::string>& members,
                       const std::vector<std::string>& others) {
  if (!Available()) {
    error_ = "only root can make users";
    return;
  }
  const std::string tail = std::to_string(::getpid());
  groupName_ = "efad" + group + tail;
  if (!Tool({"groupadd", groupName_})) {
    error_ = "groupadd " + groupName_ + " failed";
    // An empty name tells the destructor that there is no group to remove.
    groupName_.clear();
    return;
  }
  if (const struct group* g = ::getgrnam(groupName_.c_str())) group_ = g->gr_gid;
  // A failure here does not stop the loops below: the remaining users are still tried, and Error()
  // holds the last failure.
  auto add = [&](const std::string& given, bool member) {
    User user{given, "efad" + given + tail, member ? std::string() : "efad" + given + "g" + tail};
    if (!member && !Tool({"groupadd", user.group})) {
      error_ = "groupadd " + user.group + " failed";
      return;
    }
    if (!Tool({"useradd", "-M", "-N", "-d", "/nonexistent", "-s", "/usr/sbin/nologin", "-g",
               member ? groupName_ : user.group, user.name})) {
      error_ = "useradd " + user.name + " failed";
      // This user never enters users_, so the destructor would not find the group.
      if (!member) Tool({"groupdel", user.group});
      return;
    }
    if (const passwd* p = ::getpwnam(user.name.c_str())) {
      user.uid = p->pw_uid;
      user.gid = p->pw_gid;
    }
    users_.push_back(user);
  };
  for (const std::string& m : members) add(m, true);
  for (const std::string& o : others) add(o, false);
}

LocalUsers::~LocalUsers() {
  // Users go before the shared group, since groupdel refuses a group that is still a user's
  // primary one.
  for (const User& user : users_) {
    Tool({"userdel", user.name});
    if (!user.group.empty()) Tool({"groupdel", user.group});
  }
  if (!groupName_.empty()) Tool({"groupdel", groupName_});
}

const LocalUsers::User* LocalUsers::Find(const std::string& user) const {
  for (const User& u : users_)
    if (u.given == user) return &u;
  return nullptr;
}

uid_t LocalUsers::Uid(const std::string& user) const {
  const User* u = Find(user);
  return u ? u->uid : static_cast<uid_t>(-1);
}

gid_t LocalUsers::Gid(const std::string& user) const {
  const User* u = Find(user);
  return u ? u->gid : static_cast<gid_t>(-1);
}

int LocalUsers::Run(const std::string& user, const std::vector<std::string>& argv, const std::vector<std::string>& env,
                    const std::filesystem::path& folder, const std::filesystem::path& errors) const {
  const User* u = Find(user);
  if (!u || argv.empty()) return -1;
  std::vector<std::string> words = argv, vars = env;
  std::vector<char*> args, environment;
  for (std::string& w : words) args.push_back(w.data());
  args.push_back(nullptr);
  for (std::string& v : vars) environment.push_back(v.data());
  environment.push_back(nullptr);
  const pid_t child = ::fork();
  if (child < 0) return -1;
  if (child == 0) {
    // Opened before the ids change and before chdir, so the caller's rights and working folder
    // apply to the path. Appending keeps the output of earlier runs.
    const int err = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (err >= 0) ::dup2(err, 2);
    // The groups must be set while the process is still root; after setresuid it could not change
    // them. chdir comes last, so the user's own access to the folder counts. Exit code 126 means
    // this step failed, 127 that execve did.
    if (::initgroups(u->name.c_str(), u->gid) != 0 || ::setresgid(u->gid, u->gid, u->gid) != 0 ||
        ::setresuid(u->uid, u->uid, u->uid) != 0 || ::chdir(folder.c_str()) != 0)
      ::_exit(126);
    ::umask(002);
    ::execve(args[0], args.data(), environment.data());
    ::_exit(127);
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {}
  return status;
}

}  // namespace efadtest
