// Sets an environment variable for one test and restores the earlier value afterwards.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

// Copying is deleted so that only one object restores the variable.
class ScopedEnvironment {
  public:
    ScopedEnvironment(std::string name, const std::string& value) : name_(std::move(name)) {
        if (const char* previous = std::getenv(name_.c_str())) {
            // The value is copied at once, since later changes to the environment may change what
            // getenv's pointer shows.
            previous_ = previous;
        }
        set(value);
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
    ~ScopedEnvironment() {
        // With no earlier value the variable is removed; on Windows _putenv_s with an empty value
        // removes it.
        if (previous_) {
            set(*previous_);
        } else {
#ifdef _WIN32
            _putenv_s(name_.c_str(), "");
#else
            unsetenv(name_.c_str());
#endif
        }
    }

  private:
    void set(const std::string& value) {
#ifdef _WIN32
        _putenv_s(name_.c_str(), value.c_str());
#else
        // The final 1 overwrites a value already set.
        setenv(name_.c_str(), value.c_str(), 1);
#endif
    }

    std::string name_;
    std::optional<std::string> previous_;
};
