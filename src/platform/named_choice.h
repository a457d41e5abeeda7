// The hosts and the audio backends are tables of named entries ending in nullptr, chosen
// by name from the environment.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <string>

template <typename T> const T* find_named(const std::string& name, const T* const* table) {
    for (const T* const* entry = table; *entry; ++entry)
        if (name == (*entry)->name) return *entry;
    return nullptr;
}

// One line naming the setting and what it is not, then the choices with what each is.
template <typename T>
[[noreturn]] void refuse_unnamed(const char* variable, const std::string& name, const char* kind,
                                 const T* const* table) {
    std::fprintf(stderr, "fftscope: %s=%s is not %s; choose one of:\n", variable, name.c_str(),
                 kind);
    for (const T* const* entry = table; *entry; ++entry)
        std::fprintf(stderr, "  %-10s %s\n", (*entry)->name, (*entry)->description);
    std::exit(1);
}
