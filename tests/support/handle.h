// An instance from ddp_decoder_init, owned the way a host owns it: released
// with ddp_decoder_cleanup and then free() of the record itself.
#ifndef SOFTRKV_TESTS_SUPPORT_HANDLE_H
#define SOFTRKV_TESTS_SUPPORT_HANDLE_H

#include <cstdint>
#include <cstdlib>

#include "softrkv.h"

namespace softrkv::test
{

class OwnedHandle
{
  public:
    explicit OwnedHandle(std::int32_t digital_raw)
        : init_result_(ddp_decoder_init(nullptr, digital_raw, &h_))
    {
    }
    ~OwnedHandle()
    {
        // Cleanup a second time is allowed: a test may have released the
        // buffers already.
        if (h_) {
            ddp_decoder_cleanup(h_);
            std::free(h_);
        }
    }
    OwnedHandle(const OwnedHandle &) = delete;
    OwnedHandle &operator=(const OwnedHandle &) = delete;

    // What ddp_decoder_init returned; the handle stays null unless 0.
    std::int32_t init_result() const
    {
        return init_result_;
    }

    rkv_handle_t *get() const
    {
        return h_;
    }
    rkv_handle_t *operator->() const
    {
        return h_;
    }
    rkv_handle_t &operator*() const
    {
        return *h_;
    }

  private:
    rkv_handle_t *h_ = nullptr; // before init_result_: init writes it
    std::int32_t init_result_;
};

} // namespace softrkv::test

#endif
