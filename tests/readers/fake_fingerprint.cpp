// A fingerprint device library played for tests: one device that can be present
// or not, scripted sample statuses, a given image and template.

#include "FakeFingerprintControl.h"

#include <cstring>
#include <deque>
#include <vector>

namespace {

// Nonzero, so a successful open cannot be confused with the 0 that fp_open_device returns when no
// device is present.
constexpr int kHandle = 42;

struct Device
{
    bool present = false;
    int open = 0;
    // Consumed from the front, one per accepted call; once the queue is empty fp_take_sample
    // returns 0.
    std::deque<unsigned char> samples;
    std::vector<unsigned char> image = std::vector<unsigned char>(FP_IMAGE_BYTES, 0x80);
    std::vector<unsigned char> templ = std::vector<unsigned char>(FP_TEMPLATE_BUFFER_BYTES, 0);
    int templLength = 0;
    int templStatus = 0;
    int sampleCalls = 0;
    int fetchCalls = 0;
};

Device g_device;

}  // namespace

extern "C" {

// Assigning a fresh Device resets everything at once, including presence, so a test must set the
// device present after this call.
void fake_fp_reset(void) { g_device = Device(); }
void fake_fp_set_device_present(int present) { g_device.present = present != 0; }
void fake_fp_script_samples(const unsigned char* statuses, int count)
{
    g_device.samples.assign(statuses, statuses + count);
}
void fake_fp_set_image(const unsigned char* image) { g_device.image.assign(image, image + FP_IMAGE_BYTES); }
void fake_fp_set_template(const unsigned char* templ, int length, int status)
{
    // Copies the full buffer whatever length says, so the caller has to pass
    // FP_TEMPLATE_BUFFER_BYTES readable bytes.
    std::memcpy(g_device.templ.data(), templ, FP_TEMPLATE_BUFFER_BYTES);
    g_device.templLength = length;
    g_device.templStatus = status;
}
int fake_fp_sample_calls(void) { return g_device.sampleCalls; }
int fake_fp_fetch_calls(void) { return g_device.fetchCalls; }
int fake_fp_open_devices(void) { return g_device.open; }

int fp_open_device(void)
{
    if (!g_device.present)
        return 0;
    ++g_device.open;
    return kHandle;
}

void fp_close_device(int handle)
{
    // A foreign handle or a surplus close leaves the count alone, so it cannot drop below zero.
    if (handle == kHandle && g_device.open > 0)
        --g_device.open;
}

unsigned char fp_read_info(int, unsigned char* info)
{
    std::memset(info, 0, FP_INFO_BYTES);
    return 0;
}

unsigned char fp_fetch_image(int handle, unsigned char* image)
{
    ++g_device.fetchCalls;
    if (handle != kHandle)
        return 1;
    std::memcpy(image, g_device.image.data(), FP_IMAGE_BYTES);
    return 0;
}

unsigned char fp_merge_two_samples(int, unsigned char*, unsigned char* result)
{
    *result = 0;
    return 1;
}

unsigned char fp_take_sample(int handle, unsigned char)
{
    // Counted before the handle is checked, so refused calls show up in fake_fp_sample_calls too.
    ++g_device.sampleCalls;
    if (handle != kHandle)
        return 1;
    if (g_device.samples.empty())
        return 0;
    const unsigned char status = g_device.samples.front();
    g_device.samples.pop_front();
    return status;
}

unsigned char fp_merge_samples(int handle, unsigned char, unsigned char* templ, unsigned char* length)
{
    if (handle != kHandle)
        return 1;
    // The template is copied even when the scripted status is a failure. The length is narrowed to
    // one byte: 200 arrives as 200, 256 would arrive as 0.
    std::memcpy(templ, g_device.templ.data(), FP_TEMPLATE_BUFFER_BYTES);
    *length = static_cast<unsigned char>(g_device.templLength);
    return static_cast<unsigned char>(g_device.templStatus);
}

}  // extern "C"
