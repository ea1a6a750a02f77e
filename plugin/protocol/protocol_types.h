#pragma once
// Basic vocabulary of the host protocol: window handles as they travel in messages, the command
// codes carried in WM_COPYDATA and the plug-in status codes.
#include <cstdint>

namespace qx {

// A window handle as it travels in wParam and in 4-byte payloads: the kit is 32-bit.
using WindowHandle = std::uint32_t;

namespace cmd {
constexpr std::int32_t EnumeratePlugIns = 0;
constexpr std::int32_t RegisterPlugIn = 1;
constexpr std::int32_t InitializePlugin = 2;
constexpr std::int32_t ShutdownPlugin = 3;
constexpr std::int32_t GetInformation = 4;
constexpr std::int32_t GetCapabilities = 5;
constexpr std::int32_t GetStatus = 6;
constexpr std::int32_t ActiveSecondsLeft = 7;
constexpr std::int32_t ActiveTime = 8;
constexpr std::int32_t ActivateSetup = 10;
constexpr std::int32_t GetSettings = 11;
constexpr std::int32_t SetSettings = 12;
constexpr std::int32_t ActivateCapture = 20;
constexpr std::int32_t ImageCaptured = 21;
constexpr std::int32_t ImageStored = 22;
constexpr std::int32_t StopCapture = 23;
constexpr std::int32_t ImageCapturedEx = 24;
constexpr std::int32_t GetSensorCount = 30;
constexpr std::int32_t GetSensorInformation = 31;
constexpr std::int32_t GetHWInformation = 32;
}  // namespace cmd

namespace status {
constexpr std::int32_t UnInitialized = 0;
constexpr std::int32_t Idle = 16;
constexpr std::int32_t Busy = 32;
constexpr std::int32_t Active = 64;
constexpr std::int32_t ErrorUndefined = 32768;
}  // namespace status

// Used by event handlers to say "leave the status as it is"; never travels.
constexpr std::int32_t DontChangeStatusCode = -1;

// lParam values of the registered message.
constexpr std::int32_t kEnumerateLParam = 0;
constexpr std::int32_t kRegisterLParam = 1;
constexpr std::int32_t kWorkSignalLParam = -1;

constexpr std::uint32_t kWmCopyData = 74;
constexpr std::uint32_t kWmTimer = 275;
constexpr std::uint32_t kWmSysCommand = 274;

// The timer on the plug-in window that sends a status again after its send failed. Chosen far
// from the small numbers the main window uses for its own timers.
constexpr std::uintptr_t kStatusRetryTimerId = 0x5157;
constexpr std::uint32_t kStatusRetryMs = 1000;

// The name of the registered window message of the plug-in protocol.
constexpr const char* kInterfaceMessageName = "Quendrix2XrayInterface0";

}  // namespace qx
