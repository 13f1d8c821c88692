// libFuzzer entry: the bytes are read as a URDF file; a model read keeps the reader's promises,
// and a refusal is one line that names the file.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "urdf/urdf_reader.h"

namespace {

// Ends the run as a crash when the reader broke one of its promises.
void require(bool condition) {
  if (!condition) std::abort();
}

bool finite(const double* x, int count) {
  for (int i = 0; i < count; ++i)
    if (!std::isfinite(x[i])) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  ModelDescription description;
  description.name = "untouched";
  std::string error;
  if (readUrdf(text, "fuzz.urdf", description, error)) {
    require(error.empty());
    require(description.bodies.size() <= kMaxUrdfBodies);
    for (size_t b = 0; b < description.bodies.size(); ++b) {
      const BodyDescription& body = description.bodies[b];
      require(body.parent >= -1 && body.parent < static_cast<int32_t>(b));
      require(body.mass > 0.0 && std::isfinite(body.mass));
      const double frame[4] = {body.x, body.y, body.z, body.yaw};
      require(finite(frame, 4) && finite(body.centre, 3) && finite(body.inertia, 6));
      require(body.inertia[0] > 0.0 && body.inertia[3] > 0.0 && body.inertia[5] > 0.0);
      require(body.damping >= 0.0 && body.springStiffness >= 0.0);
      for (const VisualShape& v : body.visuals) {
        const double shape[5] = {v.x, v.y, v.yaw, v.sizeX, v.sizeY};
        require(finite(shape, 5) && v.sizeX >= 0.0 && v.sizeY >= 0.0);
      }
    }
  } else {
    require(description.name == "untouched");
    require(error.rfind("fuzz.urdf", 0) == 0 && error.find('\n') == std::string::npos);
  }
  return 0;
}
