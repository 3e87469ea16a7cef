#pragma once

/* The calls of the USB fingerprint device library, which the client loads at run
 * time. A library for a device exports these seven functions under these names;
 * the stand-in beside the executable reports that no device is present.
 *
 * Statuses are bytes: 0 is success, 145 to 150 are sample failures that end the
 * attempts, other values are the device's own. */

#ifdef __cplusplus
extern "C" {
#endif

/* The device's image: one grey byte per pixel, row by row. */
#define FP_IMAGE_WIDTH 256
#define FP_IMAGE_HEIGHT 288
#define FP_IMAGE_BYTES (FP_IMAGE_WIDTH * FP_IMAGE_HEIGHT)
/* Room a merged template needs. */
#define FP_TEMPLATE_BUFFER_BYTES 300
/* A device's information block. */
#define FP_INFO_BYTES 64

/* Opens the first device; its handle, or 0 when there is none. */
typedef int (*FpOpenDeviceFn)(void);
/* Closes a device opened by FpOpenDeviceFn. */
typedef void (*FpCloseDeviceFn)(int handle);
/* Fills FP_INFO_BYTES bytes about the device. */
typedef unsigned char (*FpReadInfoFn)(int handle, unsigned char* info);
/* Copies the image of the last sample into FP_IMAGE_BYTES bytes. */
typedef unsigned char (*FpFetchImageFn)(int handle, unsigned char* image);
/* Merges the first two samples into a template; *result is the device's verdict. */
typedef unsigned char (*FpMergeTwoSamplesFn)(int handle, unsigned char* templ, unsigned char* result);
/* Takes sample number index (0, 1, 2) when a finger lies on the device. */
typedef unsigned char (*FpTakeSampleFn)(int handle, unsigned char index);
/* Merges count samples into a template of FP_TEMPLATE_BUFFER_BYTES bytes at
 * most; *length is the template's length. */
typedef unsigned char (*FpMergeSamplesFn)(int handle, unsigned char count, unsigned char* templ,
                                          unsigned char* length);

#define FP_OPEN_DEVICE "fp_open_device"
#define FP_CLOSE_DEVICE "fp_close_device"
#define FP_READ_INFO "fp_read_info"
#define FP_FETCH_IMAGE "fp_fetch_image"
#define FP_MERGE_TWO_SAMPLES "fp_merge_two_samples"
#define FP_TAKE_SAMPLE "fp_take_sample"
#define FP_MERGE_SAMPLES "fp_merge_samples"

/* For a library that implements the calls. */
#define FP_EXPORT __attribute__((visibility("default")))
FP_EXPORT int fp_open_device(void);
FP_EXPORT void fp_close_device(int handle);
FP_EXPORT unsigned char fp_read_info(int handle, unsigned char* info);
FP_EXPORT unsigned char fp_fetch_image(int handle, unsigned char* image);
FP_EXPORT unsigned char fp_merge_two_samples(int handle, unsigned char* templ, unsigned char* result);
FP_EXPORT unsigned char fp_take_sample(int handle, unsigned char index);
FP_EXPORT unsigned char fp_merge_samples(int handle, unsigned char count, unsigned char* templ,
                                         unsigned char* length);

#ifdef __cplusplus
}
#endif
