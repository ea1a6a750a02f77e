/*
 * Simulates X-ray sensors behind a WinUSB-style backend. SimBackend owns the sensors, the file and
 * interface handle maps and at most one blocked read, all guarded by one mutex and signalled
 * through one condition variable. A write on the bulk-out pipe reaches SimulatedSensor::OnCommand,
 * which queues answers and frames; a read on the bulk-in pipe takes them from that queue or, while
 * streaming, makes photodiode packets. Each Begin call stores its outcome in lastError_ and
 * lastBytes_, which WaitTransfer returns, so a second Begin before WaitTransfer replaces the first
 * one's result.
 */
#include "sensor_usb/sim/simulated_sensor.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tkr::sim {

namespace {

// The Windows code for a file that is not found, returned by OpenFile when no present sensor has
// the path.
constexpr std::uint32_t kFileNotFound = 2;
constexpr std::uint8_t kBulkOutPipe = 0x01;
// Bit 0x80 marks an IN endpoint; further bulk-in pipes follow at steps of 0x10 (0x92, 0xA2, ...),
// but reads and pipe policies accept only this one.
constexpr std::uint8_t kBulkInPipe = 0x82;
constexpr std::uint8_t kInterruptInPipe = 0x83;
constexpr std::uint8_t kIsochronousPipe = 0x84;
// Next counts these down by one for each streamed packet.
constexpr int kExposurePackets = 64;  // photodiode packets above the threshold per exposure

// Mixes the bits of v so neighbouring inputs give unrelated outputs; being deterministic, it gives
// the same texture and column pattern in every run.
std::uint32_t Hash(std::uint32_t v) {
  v ^= v >> 16;
  v *= 0x7feb352dU;
  v ^= v >> 15;
  v *= 0x846ca68bU;
  v ^= v >> 16;
  return v;
}

// Xorshift generator: a state of zero would stay zero, so each sensor seeds it from its number,
// which also makes each sensor's noise differ.
struct Rng {
  std::uint32_t s;
  std::uint32_t Next() {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
  }
  // Uniform in [-amplitude, amplitude]: for amplitude 20, Next() % 41 gives 0..40, minus 20.
  int Noise(int amplitude) { return int(Next() % unsigned(2 * amplitude + 1)) - amplitude; }
};

// Attenuation (0 = none, 1 = all) of the anatomy at a point given in units of the image width
// and height: three teeth standing in a band of alveolar bone, with enamel caps, dentin, a
// pulp canal and tapering roots.
double Attenuation(double u, double v, std::uint32_t x, std::uint32_t y) {
  // Bone is set first, and each tooth keeps the larger of its own and the current value, so
  // overlapping structures take the densest.
  double a = 0.0;
  // Bone: the lower part of the image, with a trabecular texture.
  const double crest = 0.55 + 0.03 * std::sin(u * 9.0);
  // The bone crest waves between 0.52 and 0.58 of the image height.
  if (v > crest) {
    // The texture is in 6x6-pixel blocks, each getting t in 0..0.99 from the hash of its block
    // coordinates; bone attenuation grows from 0.35 up to about 0.6 over the first quarter height
    // below the crest.
    const double t = double(Hash((x / 6) * 7919u + (y / 6) * 104729u) % 100) / 100.0;
    a = 0.35 + 0.15 * t + 0.1 * std::min(1.0, (v - crest) * 4.0);
  }
  for (int k = 0; k < 3; ++k) {
    // Tooth centres lie at u = 0.22, 0.50 and 0.78, each 0.22 wide; du runs from -1 to 1 across
    // the tooth.
    const double cx = 0.22 + 0.28 * k, half = 0.11;
    const double du = (u - cx) / half;
    if (v < 0.12 || v > 0.95 || std::fabs(du) > 1.0) continue;
    // Above v = 0.45 is the crown; below it is the root.
    if (v < 0.45) {
      // Crown: rounded at the top, enamel on its rim.
      const double top = 0.12 + 0.1 * du * du;
      if (v < top) continue;
      const double rim = std::min(v - top, 1.0 - std::fabs(du));
      // rim is the distance to the crown's top or side: within 0.05 it is enamel (0.85), otherwise
      // dentin (0.6).
      double t = rim < 0.05 ? 0.85 : 0.6;
      if (std::fabs(du) < 0.15 && v > 0.25) t = 0.35;  // pulp chamber
      a = std::max(a, t);
    } else {
      // Root: narrows toward its apex.
      const double width = 1.0 - (v - 0.45) / 0.5 * 0.8;
      if (std::fabs(du) > width) continue;
      double t = 0.62;
      if (std::fabs(du) < 0.12 * width) t = 0.4;  // canal
      a = std::max(a, t);
    }
  }
  return a;
}

// An 18-byte USB device descriptor in the standard layout: type 1, USB 2.00, vendor-specific class
// 0xFF, 64-byte control packets, vendor and product little-endian, device release 1.00, string
// indices 1 to 3 and one configuration.
std::vector<std::uint8_t> Descriptor(const SensorConfig& c) {
  return {18,
          1,
          0x00,
          0x02,
          0xFF,
          0x00,
          0x00,
          64,
          std::uint8_t(c.Vendor),
          std::uint8_t(c.Vendor >> 8),
          std::uint8_t(c.Product),
          std::uint8_t(c.Product >> 8),
          0x00,
          0x01,
          1,
          2,
          3,
          1};
}

}  // namespace

// The value ranges from 800 upward: for Hash(x) % 64 = 10 and y = 320, it gives 800 + 10 + 10 =
// 820.
std::uint16_t DarkOffset(std::uint32_t x, std::uint32_t y) {
  // A base level, a column pattern and a slow gradient down the rows.
  return std::uint16_t(800 + Hash(x) % 64 + y / 32);
}

// State of one simulated sensor, owned by SimBackend; every caller in this file reaches it under
// SimBackend's lock_. The raw pointers in files_ and interfaces_ stay valid after Clear because
// the sensors are moved to graveyard_, not destroyed.
class SimulatedSensor {
 public:
  SimulatedSensor(const SensorConfig& c, int number) : config(c), rng{0x9E3779B9u ^ std::uint32_t(number + 1)} {
    // The sensor's number keeps paths distinct even when vendor and product repeat: vendor 0x1A2B
    // and number 0 give "vid_1a2b" and "#sim0#".
    path = "\\\\?\\usb#vid_" + Hex(c.Vendor) + "&pid_" + Hex(c.Product) + "#sim" + std::to_string(number) +
           "#{6c477250-0aed-44a8-95b7-992dca6c7cb9}";
  }

  SensorConfig config;
  std::string path;
  // Set by Clear or a Disappear fault and never reset here, so a sensor once gone stays gone.
  bool gone = false;
  // While set, writes are reported as delivered but ignored, and reads block as BeginBlockedRead
  // describes; only Fault::None clears it.
  bool silent = false;
  Fault fault = Fault::None;
  bool shortFrames = false;
  std::deque<std::vector<std::uint8_t>> out;  // transfers waiting on the bulk-in pipe
  bool streaming = false;
  int exposurePackets = 0;  // photodiode packets still lit by an exposure
  bool exposed = false;     // the next image frame carries an exposure
  // Set through SetPipePolicy; 0 makes a blocked read wait without a time limit.
  std::uint32_t inTimeoutMs = 0;
  // Incremented before each frame is made, so the first frame carries 1.
  std::uint32_t frameCounter = 0;
  std::uint16_t eepromA = 700, eepromB = 500;
  std::uint32_t eepromTicks = 3000000;
  Rng rng;

  // One trigger lights both the photodiode stream, for kExposurePackets packets, and the next
  // image frame.
  void Trigger() {
    exposed = true;
    exposurePackets = kExposurePackets;
  }

  // The sensor's side of one command packet.
  void OnCommand(const std::uint8_t* c, std::uint32_t n) {
    // Nothing is queued for a rejected packet, so the host's read gets only what was already
    // queued or streaming.
    if (n != kCommandBytes || c[0] != kCommandMarker) return;  // the sensor ignores garbage
    const std::uint8_t code = c[1];
    // The value arrives big-endian in bytes 6 to 9 and is answered little-endian at byte 6.
    const std::uint32_t value =
        (std::uint32_t(c[6]) << 24) | (std::uint32_t(c[7]) << 16) | (std::uint32_t(c[8]) << 8) | c[9];
    const bool large = config.Large;
    switch (code) {
      case kCmdReadInfo: {
        auto a = Answer(c);
        // A value of 0 is reported as 0 rather than wrapping; 30000 is reported as 29999.
        PutLe32(&a[6], value ? value - 1 : 0);  // T reported as (count + 1) / 30000
        a[10] = std::uint8_t(config.SensorId);
        a[11] = std::uint8_t(config.SensorId >> 8);
        a[14] = large ? 0x80 : 0x00;
        a[15] = 0x01;
        Queue(std::move(a));
        break;
      }
      case kCmdWriteEeprom:
      case kCmdWriteSerial: {
        // Write-serial takes the new identifier big-endian from bytes 10 and 11 and echoes it
        // big-endian, whereas read-info and write-eeprom report it little-endian.
        if (code == kCmdWriteSerial) config.SensorId = std::uint16_t((c[10] << 8) | c[11]);
        eepromA = std::uint16_t((c[2] << 8) | c[3]);
        eepromB = std::uint16_t((c[4] << 8) | c[5]);
        eepromTicks = value;
        auto a = Answer(c);
        PutLe32(&a[6], value);
        if (code == kCmdWriteSerial) {
          a[10] = std::uint8_t(config.SensorId >> 8);
          a[11] = std::uint8_t(config.SensorId);
        } else {
          a[10] = std::uint8_t(config.SensorId);
          a[11] = std::uint8_t(config.SensorId >> 8);
        }
        // Bit 0 marks the answer to a write; 0x80 marks the large size, as in read-info.
        a[14] = std::uint8_t((large ? 0x80 : 0x00) | 0x01);
        Queue(std::move(a));
        break;
      }
      case kCmdTrigPdStart:
        Queue(Answer(c));
        streaming = true;
        break;
      case kCmdTrigPdStop:
        streaming = false;
        Queue(Answer(c));
        break;
      // The answer is followed by a second copy whose byte 1 carries kDummyMarker.
      case kCmdForceTrigger: {
        Queue(Answer(c));
        auto d = Answer(c);
        d[1] = kDummyMarker;
        Queue(std::move(d));
        break;
      }
      case kCmdReferenceFrame:
        Queue(Answer(c));
        // A reference frame is always dark and leaves a pending exposure for the next image
        // command; its tag is value + 1.
        Queue(Frame(value + 1, false));
        break;
      default:  // an image command in any other mode
        Queue(Answer(c));
        // The exposure goes into one frame only: after a single trigger, the following image frame
        // is dark again.
        Queue(Frame(value + 1, exposed));
        exposed = false;
        break;
    }
  }

  // Takes what the next read delivers; false when the sensor stays silent.
  bool Next(std::vector<std::uint8_t>& data) {
    // Queued answers and frames always come before photodiode packets.
    if (!out.empty()) {
      data = std::move(out.front());
      out.pop_front();
      return true;
    }
    if (!streaming) return false;
    data.assign(kAnswerBytes, 0);
    // A photodiode packet carries its level little-endian in bytes 12 and 13: about 100 to 140
    // when dark and 2450 to 2550 while an exposure lasts.
    data[0] = 0xC8;
    data[1] = 0x84;
    int level = 120 + rng.Noise(20);
    if (exposurePackets > 0) {
      --exposurePackets;
      level = 2500 + rng.Noise(50);
    }
    data[12] = std::uint8_t(level);
    data[13] = std::uint8_t(level >> 8);
    return true;
  }

 private:
  // Four lowercase hex digits, zero-padded: 0x1A2B gives "1a2b".
  static std::string Hex(std::uint16_t v) {
    static const char* digits = "0123456789abcdef";
    std::string s(4, '0');
    for (int i = 3; i >= 0; --i, v >>= 4) s[i] = digits[v & 15];
    return s;
  }
  static void PutLe32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = std::uint8_t(v >> (8 * i));
  }
  std::vector<std::uint8_t> Answer(const std::uint8_t* c) {
    std::vector<std::uint8_t> a(kAnswerBytes, 0);
    a[0] = 0xC8;
    a[1] = 0x80;
    // Bytes 2 to 5 of the command are echoed in the answer.
    std::memcpy(&a[2], c + 2, 4);  // A and B as received
    return a;
  }
  void Queue(std::vector<std::uint8_t> a) {
    // Only a packet of answer size is cut, to 8 bytes, once; frames pass unchanged and the fault
    // stays armed until the next answer.
    if (fault == Fault::ShortAnswer && a.size() == kAnswerBytes) {
      a.resize(8);
      fault = Fault::None;
    }
    out.push_back(std::move(a));
  }

  // A frame: the sensor's synthetic picture (dark or exposed), made once and kept, with this
  // frame's counter and tag in its header.
  std::vector<std::uint8_t> Frame(std::uint32_t tag, bool withExposure) {
    // Pixels are generated once for each kind, with the sensor's rng, so later frames of the same
    // kind differ only in their header.
    std::vector<std::uint8_t>& picture = pictures_[withExposure ? 1 : 0];
    if (picture.empty()) picture = Synthesise(withExposure);
    std::vector<std::uint8_t> f = picture;
    PutLe32(&f[2], ++frameCounter);
    PutLe32(&f[6], tag);
    // The header is kept, with half of the bytes after it: a 1000-byte remainder becomes 500,
    // which drops the end marker.
    if (shortFrames) f.resize(kFrameHeaderBytes + (f.size() - kFrameHeaderBytes) / 2);
    return f;
  }

  std::vector<std::uint8_t> Synthesise(bool withExposure) {
    const FrameGeometry& g = GeometryFor(config.Large);
    // The header holds 0x5A and kFrameMarker, the counter at 2, the tag at 6, width at 10 and
    // height at 12; pixels follow as 16-bit little-endian values, and the last two bytes are A5
    // 5A.
    std::vector<std::uint8_t> f(g.CorrectedBytes);
    f[0] = 0x5A;
    f[1] = kFrameMarker;
    f[10] = std::uint8_t(g.Width);
    f[11] = std::uint8_t(g.Width >> 8);
    f[12] = std::uint8_t(g.Height);
    f[13] = std::uint8_t(g.Height >> 8);
    std::uint8_t* p = &f[kFrameHeaderBytes];
    for (std::uint32_t y = 0; y < g.Height; ++y) {
      const double v = (y + 0.5) / g.Height;
      for (std::uint32_t x = 0; x < g.Width; ++x, p += 2) {
        int s = DarkOffset(x, y) + rng.Noise(6);
        if (withExposure) {
          const double u = (x + 0.5) / g.Width;
          // Exposure adds kFullExposure scaled by the fraction let through: enamel (0.85) receives
          // 15% of it.
          s += int(kFullExposure * (1.0 - Attenuation(u, v, x, y))) + rng.Noise(25);
        }
        // Clamped to the 16-bit range before being stored in two bytes.
        s = std::clamp(s, 0, 65535);
        p[0] = std::uint8_t(s);
        p[1] = std::uint8_t(s >> 8);
      }
    }
    f[g.CorrectedBytes - 2] = 0xA5;
    f[g.CorrectedBytes - 1] = 0x5A;
    return f;
  }

  std::vector<std::uint8_t> pictures_[2];  // dark and exposed, made on first use
};

SimBackend::SimBackend() = default;
SimBackend::~SimBackend() = default;

// Returns the new sensor's index, which is also its number in its path and seed; after Clear,
// numbering restarts at 0, so new paths can equal those of gone sensors, which OpenFile and
// InterfacePath skip.
int SimBackend::AddSensor(const SensorConfig& config) {
  std::lock_guard<std::mutex> g(lock_);
  sensors_.push_back(std::make_unique<SimulatedSensor>(config, int(sensors_.size())));
  return int(sensors_.size()) - 1;
}

void SimBackend::SetNextImageFile(std::uint16_t sensorId, const std::string& path) {
  std::lock_guard<std::mutex> g(lock_);
  // This replaces any earlier path for that identifier; TakeNextImageFile removes it, so each path
  // is handed out once.
  nextImage_[sensorId] = path;
}

std::string SimBackend::TakeNextImageFile(std::uint16_t sensorId) {
  std::lock_guard<std::mutex> g(lock_);
  auto it = nextImage_.find(sensorId);
  if (it == nextImage_.end()) return {};
  std::string path = std::move(it->second);
  nextImage_.erase(it);
  return path;
}

void SimBackend::Clear() {
  std::lock_guard<std::mutex> g(lock_);
  // Handles still open stay valid as handles but lead to a sensor that is gone.
  for (auto& s : sensors_) {
    s->gone = true;
    graveyard_.push_back(std::move(s));
  }
  sensors_.clear();
  changed_.notify_all();
}

bool SimBackend::SetFault(int sensor, Fault fault) {
  std::lock_guard<std::mutex> g(lock_);
  if (sensor < 0 || sensor >= int(sensors_.size())) return false;
  SimulatedSensor& s = *sensors_[sensor];
  // Disappear, ShortFrame and Silent set lasting flags; any other code replaces the one-shot
  // fault, and None also ends silence, but not short frames or absence.
  if (fault == Fault::Disappear) {
    s.gone = true;
    changed_.notify_all();
  } else if (fault == Fault::ShortFrame) {
    s.shortFrames = true;
  } else if (fault == Fault::Silent) {
    s.silent = true;
  } else {
    if (fault == Fault::None) s.silent = false;
    s.fault = fault;
  }
  return true;
}

bool SimBackend::TriggerExposure(int sensor) {
  std::lock_guard<std::mutex> g(lock_);
  if (sensor < 0 || sensor >= int(sensors_.size()) || sensors_[sensor]->gone) return false;
  sensors_[sensor]->Trigger();
  return true;
}

// Triggers every present sensor with this identifier; false when there is none.
bool SimBackend::TriggerSensorId(std::uint16_t sensorId) {
  std::lock_guard<std::mutex> g(lock_);
  bool any = false;
  for (auto& s : sensors_) {
    if (s->gone || s->config.SensorId != sensorId) continue;
    s->Trigger();
    any = true;
  }
  return any;
}

int SimBackend::OpenFiles() const {
  std::lock_guard<std::mutex> g(lock_);
  return int(files_.size());
}
int SimBackend::OpenInterfaces() const {
  std::lock_guard<std::mutex> g(lock_);
  return int(interfaces_.size());
}
int SimBackend::SensorCount() const {
  std::lock_guard<std::mutex> g(lock_);
  return int(sensors_.size());
}

std::uint32_t SimBackend::InPipeTimeout(int sensor) const {
  std::lock_guard<std::mutex> g(lock_);
  if (sensor < 0 || sensor >= int(sensors_.size())) return 0;
  return sensors_[sensor]->inTimeoutMs;
}

std::vector<std::uint32_t> SimBackend::TimedOutReads() const {
  std::lock_guard<std::mutex> g(lock_);
  return timedOut_;
}

// Returns true once a blocked read with this pipe time-out is being awaited inside WaitTransfer,
// which sets Waiting and notifies; false when limit passes first.
bool SimBackend::WaitForBlockedRead(std::uint32_t pipeTimeoutMs, std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> g(lock_);
  return changed_.wait_for(g, limit,
                           [&] { return blocked_.Active && blocked_.Waiting && blocked_.TimeoutMs == pipeTimeoutMs; });
}

// index counts only present sensors: with sensor 0 gone and sensor 1 present, index 0 yields
// sensor 1's path.
std::uint32_t SimBackend::InterfacePath(std::uint32_t index, std::string& path) {
  std::lock_guard<std::mutex> g(lock_);
  std::uint32_t i = 0;
  for (auto& s : sensors_) {
    if (s->gone) continue;
    if (i++ == index) {
      path = s->path;
      return 0;
    }
  }
  return syserr::kNoMoreItems;
}

std::uint32_t SimBackend::OpenFile(const std::string& path, FileId& file) {
  std::lock_guard<std::mutex> g(lock_);
  for (auto& s : sensors_) {
    if (!s->gone && s->path == path) {
      // Files and interfaces draw from one counter, so no two handles are equal.
      file = nextHandle_++;
      files_[file] = s.get();
      return 0;
    }
  }
  return kFileNotFound;
}

void SimBackend::CloseFile(FileId file) {
  std::lock_guard<std::mutex> g(lock_);
  // Interfaces made from this file stay in interfaces_ until freed.
  files_.erase(file);
  changed_.notify_all();
}

std::uint32_t SimBackend::Initialize(FileId file, UsbId& usb) {
  std::lock_guard<std::mutex> g(lock_);
  auto it = files_.find(file);
  if (it == files_.end()) return syserr::kInvalidHandle;
  if (it->second->gone) return syserr::kDeviceNotConnected;
  usb = nextHandle_++;
  interfaces_[usb] = it->second;
  return 0;
}

void SimBackend::Free(UsbId usb) {
  std::lock_guard<std::mutex> g(lock_);
  interfaces_.erase(usb);
  changed_.notify_all();  // a read under way on it ends
}

// The caller must hold lock_; error is 0 exactly when a sensor is returned.
SimulatedSensor* SimBackend::SensorOf(UsbId usb, std::uint32_t& error) {
  auto it = interfaces_.find(usb);
  if (it == interfaces_.end()) {
    error = syserr::kInvalidHandle;
    return nullptr;
  }
  if (it->second->gone) {
    error = syserr::kDeviceNotConnected;
    return nullptr;
  }
  error = 0;
  return it->second;
}

std::uint32_t SimBackend::DeviceDescriptor(UsbId usb, std::uint8_t* buffer, std::uint32_t length, std::uint32_t& got) {
  std::lock_guard<std::mutex> g(lock_);
  std::uint32_t e;
  SimulatedSensor* s = SensorOf(usb, e);
  if (!s) return e;
  const auto d = Descriptor(s->config);
  // At most length bytes are copied: asking for 8 returns the first 8 with got = 8.
  got = std::min<std::uint32_t>(length, std::uint32_t(d.size()));
  std::memcpy(buffer, d.data(), got);
  return 0;
}

std::uint32_t SimBackend::EndpointCount(UsbId usb, std::uint8_t& count) {
  std::lock_guard<std::mutex> g(lock_);
  std::uint32_t e;
  SimulatedSensor* s = SensorOf(usb, e);
  if (!s) return e;
  // One bulk-out pipe, the bulk-in pipes, one interrupt pipe and an optional isochronous pipe:
  // with 9 bulk-in pipes, the count is 11 or 12.
  count = std::uint8_t(1 + s->config.BulkInPipes + 1 + (s->config.ExtraIsochronousPipe ? 1 : 0));
  return 0;
}

std::uint32_t SimBackend::QueryPipe(UsbId usb, std::uint8_t index, PipeInfo& pipe) {
  std::lock_guard<std::mutex> g(lock_);
  std::uint32_t e;
  SimulatedSensor* s = SensorOf(usb, e);
  if (!s) return e;
  const unsigned bulkIn = s->config.BulkInPipes;
  // Pipes are numbered bulk-out, bulk-in ones, interrupt, then isochronous: index 2 with several
  // bulk-in pipes gives 0x92.
  if (index == 0)
    pipe = {PipeType::Bulk, kBulkOutPipe};
  else if (index <= bulkIn)
    pipe = {PipeType::Bulk, std::uint8_t(kBulkInPipe + 0x10 * (index - 1))};
  else if (index == bulkIn + 1)
    pipe = {PipeType::Interrupt, kInterruptInPipe};
  else if (index == bulkIn + 2 && s->config.ExtraIsochronousPipe)
    pipe = {PipeType::Isochronous, kIsochronousPipe};
  else
    return syserr::kNoMoreItems;
  return 0;
}

std::uint32_t SimBackend::SetPowerPolicy(UsbId usb, std::uint32_t policy, const void* value, std::uint32_t length) {
  std::lock_guard<std::mutex> g(lock_);
  std::uint32_t e;
  if (!SensorOf(usb, e)) return e;
  // Power-policy values are checked only for presence and size and are otherwise dropped.
  if (!value || (policy == kPowerAutoSuspend && length != 1) || (policy == kPowerSuspendDelay && length != 4))
    return syserr::kInvalidParameter;
  return 0;
}

std::uint32_t SimBackend::SetPipePolicy(UsbId usb, std::uint8_t pipe, std::uint32_t policy, const void* value,
                                        std::uint32_t length) {
  std::lock_guard<std::mutex> g(lock_);
  std::uint32_t e;
  SimulatedSensor* s = SensorOf(usb, e);
  if (!s) return e;
  if (!value || policy != kPipeTransferTimeout || length != 4 || pipe != kBulkInPipe) return syserr::kInvalidParameter;
  // Stored for the bulk-in pipe only; a blocked read copies it when it begins.
  std::memcpy(&s->inTimeoutMs, value, 4);
  return 0;
}

std::uint32_t SimBackend::GetPipePolicy(UsbId usb, std::uint8_t pipe, std::uint32_t policy, void* value,
                                        std::uint32_t& length) {
  std::lock_guard<std::mutex> g(lock_);
  std::uint32_t e;
  SimulatedSensor* s = SensorOf(usb, e);
  if (!s) return e;
  if (!value || policy != kPipeTransferTimeout || length < 4 || pipe != kBulkInPipe) return syserr::kInvalidParameter;
  std::memcpy(value, &s->inTimeoutMs, 4);
  length = 4;
  return 0;
}

std::uint32_t SimBackend::FlushPipe(UsbId usb, std::uint8_t pipe) {
  std::lock_guard<std::mutex> g(lock_);
  std::uint32_t e;
  SimulatedSensor* s = SensorOf(usb, e);
  if (!s) return e;
  if (pipe != kBulkInPipe) return syserr::kInvalidParameter;
  // Drops queued answers and frames; streaming and the cached pictures are untouched.
  s->out.clear();
  return 0;
}

std::uint32_t SimBackend::AbortPipe(UsbId usb, std::uint8_t pipe) {
  std::lock_guard<std::mutex> g(lock_);
  std::uint32_t e;
  // The abort reaches the blocked read even when SensorOf reports an error, and that error is
  // still returned.
  SensorOf(usb, e);
  if (blocked_.Active && blocked_.Usb == usb && pipe == kBulkInPipe) {
    blocked_.Aborted = true;
    changed_.notify_all();
  }
  return e;
}

std::uint32_t SimBackend::Finish(bool pending, std::uint32_t error, std::uint32_t bytes) {
  // Collected by WaitTransfer, as the overlapped result would be.
  lastError_ = error;
  lastBytes_ = bytes;
  if (pending) return syserr::kIoPending;
  return error;
}

std::uint32_t SimBackend::BeginWrite(UsbId usb, std::uint8_t pipe, const std::uint8_t* data, std::uint32_t length) {
  std::lock_guard<std::mutex> g(lock_);
  std::uint32_t e;
  SimulatedSensor* s = SensorOf(usb, e);
  if (!s) return Finish(false, e, 0);
  if (pipe != kBulkOutPipe) return Finish(false, syserr::kInvalidParameter, 0);
  // A silent sensor reports the write as delivered in full without handling the command.
  if (s->silent) return Finish(s->config.PendingTransfers, 0, length);  // delivered, and ignored
  if (s->fault == Fault::ZeroByteWrite) {
    s->fault = Fault::None;
    // Once, the write is reported pending with 0 bytes and the command is lost.
    return Finish(true, 0, 0);
  }
  s->OnCommand(data, length);
  return Finish(s->config.PendingTransfers, 0, length);
}

std::uint32_t SimBackend::BeginRead(UsbId usb, std::uint8_t pipe, std::uint8_t* buffer, std::uint32_t length) {
  std::lock_guard<std::mutex> g(lock_);
  std::uint32_t e;
  SimulatedSensor* s = SensorOf(usb, e);
  if (!s) return Finish(false, e, 0);
  if (pipe != kBulkInPipe) return Finish(false, syserr::kInvalidParameter, 0);
  if (s->silent) return BeginBlockedRead(usb, s);
  const bool pending = s->config.PendingTransfers;
  switch (s->fault) {
    // This one-shot time-out fails at once rather than pending.
    case Fault::Timeout: s->fault = Fault::None; return Finish(false, syserr::kSemTimeout, 0);
    case Fault::ZeroBytePending: s->fault = Fault::None; return Finish(true, 0, 0);
    default: break;
  }
  std::vector<std::uint8_t> data;
  if (!s->Next(data)) return Finish(pending, syserr::kSemTimeout, 0);  // silence: the pipe's time-out
  // Only frames are longer than kAnswerBytes, so answers and photodiode packets pass these two
  // faults untouched.
  if (s->fault == Fault::SilentDuringFrame && data.size() > kAnswerBytes) {
    // The sensor stops in the middle of its read-out: the frame never completes.
    s->fault = Fault::None;
    s->silent = true;
    s->out.clear();
    return BeginBlockedRead(usb, s);
  }
  if (s->fault == Fault::DisappearDuringFrame && data.size() > kAnswerBytes) {
    s->fault = Fault::None;
    s->gone = true;
    // A third of the frame, bounded by length, reaches the buffer, yet 0 bytes are reported.
    const std::uint32_t part = std::min<std::uint32_t>(length, std::uint32_t(data.size() / 3));
    std::memcpy(buffer, data.data(), part);  // a part arrived before the sensor was pulled
    return Finish(true, syserr::kDeviceNotConnected, 0);
  }
  // A transfer ends at the sensor's short packet; what does not fit stays for the next read.
  const std::uint32_t n = std::min<std::uint32_t>(length, std::uint32_t(data.size()));
  std::memcpy(buffer, data.data(), n);
  // The remainder goes to the front so the next read continues the same frame: a 10000-byte frame
  // read with 4096 bytes leaves 5904 queued first.
  if (n < data.size()) s->out.emplace_front(data.begin() + n, data.end());
  return Finish(pending, 0, n);
}

std::uint32_t SimBackend::BeginBlockedRead(UsbId usb, SimulatedSensor* s) {
  // Nothing comes: the read stays under way, bounded only by the pipe's time-out as it is now.
  blocked_ = BlockedRead{};
  blocked_.Active = true;
  blocked_.Usb = usb;
  blocked_.Sensor = s;
  blocked_.TimeoutMs = s->inTimeoutMs;
  // The deadline is fixed now, so a later SetPipePolicy does not move it; with a time-out of 0,
  // AwaitBlockedRead ignores it and waits without limit.
  blocked_.Deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(s->inTimeoutMs);
  lastError_ = 0;
  lastBytes_ = 0;
  return syserr::kIoPending;
}

void SimBackend::AwaitBlockedRead(std::unique_lock<std::mutex>& g) {
  // Waiting lets WaitForBlockedRead see that the read is now being awaited.
  blocked_.Waiting = true;
  changed_.notify_all();
  const auto released = [this] {
    return blocked_.Aborted || blocked_.Sensor->gone || interfaces_.count(blocked_.Usb) == 0;
  };
  bool ended = true;
  if (blocked_.TimeoutMs == 0)
    changed_.wait(g, released);
  else
    ended = changed_.wait_until(g, blocked_.Deadline, released);
  // As WinUSB completes it: its time-out, the sensor's removal, or cancelled by an abort or a close.
  if (!ended) {
    // timedOut_ records the time-out of each expired read for TimedOutReads.
    lastError_ = syserr::kSemTimeout;
    timedOut_.push_back(blocked_.TimeoutMs);
  } else {
    // A gone sensor gives kDeviceNotConnected; an abort or a freed interface gives
    // kOperationAborted.
    lastError_ = blocked_.Sensor->gone ? syserr::kDeviceNotConnected : syserr::kOperationAborted;
  }
  lastBytes_ = 0;
  // Reset, so a later WaitTransfer returns the stored result without waiting again.
  blocked_ = BlockedRead{};
}

std::uint32_t SimBackend::WaitTransfer(UsbId, std::uint32_t& transferred) {
  std::unique_lock<std::mutex> g(lock_);
  // The condition variable releases lock_ while waiting, so Free, AbortPipe and Clear can run from
  // other threads and end the read.
  if (blocked_.Active) AwaitBlockedRead(g);
  transferred = lastBytes_;
  return lastError_;
}

}  // namespace tkr::sim
