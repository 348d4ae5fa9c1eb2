// Users and a group of the machine made for a test with the system's own
// tools (groupadd, useradd) and removed with it (userdel, groupdel), for
// tests of what the users of a group do to one another's files through the
// real program. Only root can make them; tests skip otherwise.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace efadtest {

class LocalUsers {
 public:
  // A group and its users; `members` have the group as their own, the
  // `others` a group of their own each. Names are made unique to the
  // process ("efad<name><pid>").
  LocalUsers(const std::string& group, const std::vector<std::string>& members,
             const std::vector<std::string>& others = {});
  ~LocalUsers();
  LocalUsers(const LocalUsers&) = delete;
  LocalUsers& operator=(const LocalUsers&) = delete;

  static bool Available();
  // Whether every user and the group were made (why not, otherwise).
  bool Made() const { return error_.empty(); }
  const std::string& Error() const { return error_; }

  gid_t Group() const { return group_; }
  uid_t Uid(const std::string& user) const;
  gid_t Gid(const std::string& user) const;

  // Runs a program as the user, with the user's groups from the user
  // database, in `folder`, with exactly the environment given; its
  // standard error goes to `errors`. The wait status, -1 when it could
  // not be started.
  int Run(const std::string& user, const std::vector<std::string>& argv, const std::vector<std::string>& env,
          const std::filesystem::path& folder, const std::filesystem::path& errors) const;

 private:
  struct User {
    std::string given;
    std::string name;
    std::string group;  // a group of its own, made for it; empty for members
    uid_t uid = 0;
    gid_t gid = 0;
  };
  const User* Find(const std::string& user) const;
  std::string groupName_;
  gid_t group_ = 0;
  std::vector<User> users_;
  std::string error_;
};

}  // namespace efadtest
