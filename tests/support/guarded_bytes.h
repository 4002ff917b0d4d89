#pragma once
// Test helper: a copy of some bytes placed so that their last byte is the last readable one
// before a page without any access. A parser that reads even one byte past the end crashes
// the test instead of reading neighbouring memory.

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace test_support {

class guarded
{
public:
    guarded(const char* data, size_t size)
    {
        const size_t page = size_t(sysconf(_SC_PAGESIZE));
        readable_ = (size + page - 1) / page * page;
        if (readable_ == 0)
            readable_ = page;
        total_ = readable_ + page;
        void* base = mmap(nullptr, total_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (base == MAP_FAILED)
            throw std::bad_alloc();
        base_ = static_cast<char*>(base);
        mprotect(base_ + readable_, page, PROT_NONE);
        data_ = base_ + readable_ - size;
        if (size > 0)
            std::memcpy(data_, data, size);
        size_ = int32_t(size);
    }
    explicit guarded(const std::vector<char>& b) : guarded(b.data(), b.size()) {}
    explicit guarded(const std::string& s) : guarded(s.data(), s.size()) {}
    guarded(const guarded&) = delete;
    guarded& operator=(const guarded&) = delete;
    ~guarded() { munmap(base_, total_); }

    const char* data() const { return data_; }
    int32_t size() const { return size_; }

private:
    char* base_ = nullptr;
    char* data_ = nullptr;
    size_t readable_ = 0, total_ = 0;
    int32_t size_ = 0;
};

} // namespace test_support
