/* The fingerprint library installed beside the client where no device library
 * is: every call behaves as if no device were attached. */

#include "FingerprintDeviceApi.h"

/* Any non-zero status: there is no device to answer. */
#define FP_NO_DEVICE_STATUS 1

int fp_open_device(void) { return 0; }
void fp_close_device(int handle) { (void)handle; }
unsigned char fp_read_info(int handle, unsigned char* info) { (void)handle; (void)info; return FP_NO_DEVICE_STATUS; }
unsigned char fp_fetch_image(int handle, unsigned char* image) { (void)handle; (void)image; return FP_NO_DEVICE_STATUS; }
unsigned char fp_merge_two_samples(int handle, unsigned char* templ, unsigned char* result)
{
    (void)handle; (void)templ; (void)result;
    return FP_NO_DEVICE_STATUS;
}
unsigned char fp_take_sample(int handle, unsigned char index) { (void)handle; (void)index; return FP_NO_DEVICE_STATUS; }
unsigned char fp_merge_samples(int handle, unsigned char count, unsigned char* templ, unsigned char* length)
{
    (void)handle; (void)count; (void)templ; (void)length;
    return FP_NO_DEVICE_STATUS;
}
