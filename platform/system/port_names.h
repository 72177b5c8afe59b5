// The names of the message ports: the system's own, on which every companion application sends,
// and one per companion application. Both sides of each link and the test doubles take them from
// here.
#pragma once

namespace q7n::msgport {

inline constexpr const char* kSystemPort = "com.velkora.q7n.messageport";
// The angle-measuring program.
inline constexpr const char* kMeasurementPort = "com.velkora.q7n.measurementq7n";
// The code-reading add-in.
inline constexpr const char* kCodeReadingAddinPort = "com.velkora.q7n.VelkoraAddin";
// The side-camera review application.
inline constexpr const char* kSideCameraReviewPort = "com.velkora.q7n.VuDodiZ";
// The barcode process application.
inline constexpr const char* kBarcodeProcessPort = "com.velkora.q7n.iQ7N_process";
// The packing application (trap paths) and the image receiver (OCR and live cell images).
inline constexpr const char* kPackingPort = "com.velkora.q7n.Raru45Zaded";
inline constexpr const char* kImageReceiverPort = "com.velkora.q7n.ZadaVevav";

} // namespace q7n::msgport
