#pragma once

// The test's handle on the fake fingerprint library: what the device does on
// the next calls, and what it was asked. The library exports the device calls of
// FingerprintDeviceApi.h besides these.

#include "FingerprintDeviceApi.h"

#ifdef __cplusplus
extern "C" {
#endif

// No device, no script, nothing counted.
FP_EXPORT void fake_fp_reset(void);
FP_EXPORT void fake_fp_set_device_present(int present);
// The statuses of the next sample calls, in order; once used up, samples give 0.
FP_EXPORT void fake_fp_script_samples(const unsigned char* statuses, int count);
// The image the device gives (FP_IMAGE_BYTES bytes).
FP_EXPORT void fake_fp_set_image(const unsigned char* image);
// The merged template: its bytes, the length the device reports and the status.
FP_EXPORT void fake_fp_set_template(const unsigned char* templ, int length, int status);

FP_EXPORT int fake_fp_sample_calls(void);
FP_EXPORT int fake_fp_fetch_calls(void);
FP_EXPORT int fake_fp_open_devices(void);

#ifdef __cplusplus
}
#endif
