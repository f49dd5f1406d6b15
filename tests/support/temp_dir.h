// A directory of its own for a test, under GoogleTest's temporary directory, removed afterwards.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

// Owns one fresh directory for its lifetime and removes it, with everything written into it, on
// destruction; copying is deleted so that only one object can ever remove a given directory.
class TempDir
{
public:
    TempDir()
    {
        // mkdtemp overwrites the trailing XXXXXX in place, so the pattern must be a writable
        // std::string buffer rather than a literal.
        std::string pattern = testing::TempDir() + "postcode_test.XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("no temporary directory");
        m_path = pattern;
    }
    ~TempDir() { std::filesystem::remove_all(m_path); }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::string file(const std::string& name) const { return m_path + "/" + name; }
    std::string write(const std::string& name, const std::string& content) const
    {
        // The unnamed stream is closed at the end of this statement, so the file is complete
        // before its path is returned; an existing file of that name is truncated.
        std::ofstream(file(name), std::ios::binary) << content;
        return file(name);
    }

    std::string read(const std::string& name) const
    {
        std::ifstream in(file(name), std::ios::binary);
        // Reads every byte up to the end; a file that does not exist gives an empty string.
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

private:
    std::string m_path;
};
