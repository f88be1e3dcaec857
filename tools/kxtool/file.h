// Files, and the one kind of error that the tool knows.

#pragma once

#include <cstdint>
#include <fstream>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace kxtool {

using Bytes = std::vector<uint8_t>;

// Ends the run with exit status 1. Its text names the file.
struct Failure : std::runtime_error {
  Failure(const std::string& path, const std::string& what) : std::runtime_error(path + ": " + what) {}
};

class InputFile {
 public:
  explicit InputFile(const std::string& path) : path_(path), stream_(path, std::ios::binary | std::ios::ate) {
    if (!stream_) throw Failure(path_, "cannot be opened");
    size_ = static_cast<uint64_t>(stream_.tellg());
  }

  const std::string& path() const { return path_; }
  uint64_t size() const { return size_; }

  void Read(uint64_t offset, std::span<uint8_t> bytes) {
    stream_.seekg(static_cast<std::streamoff>(offset));
    if (!stream_.read(reinterpret_cast<char*>(bytes.data()), std::ssize(bytes))) throw Failure(path_, "ends too early");
  }

  // The size may come from the file itself, so it is checked before it is allocated.
  Bytes Read(uint64_t offset, uint64_t size) {
    if (offset > size_ || size > size_ - offset || size > PTRDIFF_MAX) throw Failure(path_, "ends too early");
    Bytes bytes(static_cast<size_t>(size));
    Read(offset, bytes);
    return bytes;
  }

 private:
  std::string path_;
  std::ifstream stream_;
  uint64_t size_ = 0;
};

class OutputFile {
 public:
  explicit OutputFile(const std::string& path) : path_(path), stream_(path, std::ios::binary) { Check(); }

  void Write(std::span<const uint8_t> bytes) {
    stream_.write(reinterpret_cast<const char*>(bytes.data()), std::ssize(bytes));
    Check();
  }

  void Write(const std::string& text) { Write({reinterpret_cast<const uint8_t*>(text.data()), text.size()}); }

  void Seek(uint64_t offset) { stream_.seekp(static_cast<std::streamoff>(offset)); }

  void Close() {
    stream_.close();
    Check();
  }

 private:
  void Check() const {
    if (!stream_) throw Failure(path_, "cannot be written");
  }

  std::string path_;
  std::ofstream stream_;
};

}  // namespace kxtool
