// A small command-line reader for the subcommands: "--name value", "--name=value", flags and
// positional arguments, in any order. Unknown options and missing values are usage errors.
#pragma once

#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace gcpack {

// A mistake in the command line; main reports it as one line and exits with status 2.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Args {
 public:
  // options take a value; flags do not. "--help" and "-h" are always known flags.
  Args(int argc, char** argv, std::set<std::string> options, std::set<std::string> flags)
      : options_(std::move(options)), flags_(std::move(flags)) {
    flags_.insert("help");
    for (int i = 0; i < argc; ++i) {
      std::string a = argv[i];
      if (a == "-h") a = "--help";
      if (a == "--") {
        for (++i; i < argc; ++i) positional_.push_back(argv[i]);
        break;
      }
      if (a.size() < 3 || a.compare(0, 2, "--") != 0) {
        positional_.push_back(a);
        continue;
      }
      std::string name = a.substr(2), value;
      bool has_value = false;
      size_t eq = name.find('=');
      if (eq != std::string::npos) {
        value = name.substr(eq + 1);
        name = name.substr(0, eq);
        has_value = true;
      }
      if (flags_.count(name)) {
        if (has_value) throw UsageError("option --" + name + " takes no value");
        set_flags_.insert(name);
      } else if (options_.count(name)) {
        if (!has_value) {
          if (i + 1 >= argc) throw UsageError("option --" + name + " needs a value");
          value = argv[++i];
        }
        values_[name].push_back(value);
      } else {
        throw UsageError("unknown option --" + name);
      }
    }
  }

  bool Flag(const std::string& name) const { return set_flags_.count(name) > 0; }
  bool Has(const std::string& name) const { return values_.count(name) > 0; }
  // The last value given for name, or fallback.
  std::string Value(const std::string& name, const std::string& fallback = "") const {
    auto it = values_.find(name);
    return it == values_.end() ? fallback : it->second.back();
  }
  std::string Required(const std::string& name) const {
    if (!Has(name)) throw UsageError("option --" + name + " is required");
    return Value(name);
  }
  std::vector<std::string> All(const std::string& name) const {
    auto it = values_.find(name);
    return it == values_.end() ? std::vector<std::string>{} : it->second;
  }
  const std::vector<std::string>& Positional() const { return positional_; }

 private:
  std::set<std::string> options_, flags_, set_flags_;
  std::map<std::string, std::vector<std::string>> values_;
  std::vector<std::string> positional_;
};

}  // namespace gcpack
