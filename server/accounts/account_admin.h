// The administrator's commands on the accounts, run beside the server (not through it), on the
// same database: iskarn-server admin reset-password NAME | lock NAME | unlock NAME | list,
// with --state DIR or --db URL as the server takes them. There is no mail: a forgotten password
// is reset here, and the new one (random) is printed once, to standard output alone.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace server::accounts {

extern const char kAdminUsage[];

// The command's exit status: 0 done, 1 failed (no such account, no database), 2 a wrong
// command line.
int runAccountAdmin(const std::vector<std::string>& arguments, std::ostream& out,
                    std::ostream& err);

}  // namespace server::accounts
