#include "tests/win/doubleharness.h"

#include "pad/padcontract.h"
#include "pad/tracetext.h"
#include "tests/win/penvoxdouble/penvoxdouble.h"
#include "tests/win/penvoxdouble/pixelhash.h"

#include <windows.h>

#include <cstring>
#include <string_view>
#include <variant>

namespace wintest {

std::string takeDoubleLog()
{
    // The first read, without a buffer, gives the length; the second has one byte more for the
    // closing NUL, which is then left out of the result.
    std::string log(PenvoxDoubleReadLog(nullptr, 0), '\0');
    std::vector<char> buffer(log.size() + 1);
    PenvoxDoubleReadLog(buffer.data(), buffer.size());
    std::memcpy(log.data(), buffer.data(), log.size());
    PenvoxDoubleClearLog();
    return log;
}

void pumpMessages()
{
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

OleFixture::OleFixture()
{
    PenvoxDoubleReset();
}

void* createHostWindow()
{
    // A local static, because registering the same class name twice in one process fails.
    static const ATOM windowClass = [] {
        WNDCLASSEXW c{};
        c.cbSize = sizeof c;
        c.lpfnWndProc = DefWindowProcW;
        c.hInstance = GetModuleHandleW(nullptr);
        c.lpszClassName = L"PickupTestsWindow";
        return RegisterClassExW(&c);
    }();
    (void)windowClass;
    const HWND window = CreateWindowExW(0, L"PickupTestsWindow", L"Brenlow Velnor Demo", WS_OVERLAPPEDWINDOW, 0, 0, 530,
                                        290, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!window)
        throw std::runtime_error("no test window");
    return window;
}

TestBitmaps::TestBitmaps()
{
    // The sizes of the program's pictures: the form, the X mark, the logo, the three values.
    const struct {
        std::int32_t handle;
        int width;
        int height;
    } kSizes[] = {{1, 320, 240}, {2, 14, 13}, {3, 107, 32}, {4, 60, 13}, {5, 105, 13}, {6, 78, 13}};
    for (const auto& size : kSizes) {
        BITMAPINFO format{};
        format.bmiHeader.biSize = sizeof format.bmiHeader;
        format.bmiHeader.biWidth = size.width;
        format.bmiHeader.biHeight = -size.height;   // rows top first
        format.bmiHeader.biPlanes = 1;
        format.bmiHeader.biBitCount = 32;
        format.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        HBITMAP bitmap = CreateDIBSection(nullptr, &format, DIB_RGB_COLORS, &bits, nullptr, 0);
        if (!bitmap)
            throw std::runtime_error("CreateDIBSection failed");
        auto* pixels = static_cast<std::uint8_t*>(bits);
        // At 32 bits a pixel the rows need no padding, so the picture is one run of 4 * count
        // bytes.
        const std::size_t count = std::size_t(size.width) * std::size_t(size.height);
        // A pattern of its own per picture, so that a swapped handle shows.
        std::uint32_t seed = 2166136261u ^ std::uint32_t(size.handle);
        for (std::size_t i = 0; i < count; ++i) {
            seed = seed * 1664525u + 1013904223u;
            pixels[4 * i + 0] = std::uint8_t(seed >> 24);
            pixels[4 * i + 1] = std::uint8_t(seed >> 16);
            pixels[4 * i + 2] = std::uint8_t(seed >> 8);
            pixels[4 * i + 3] = 0;
        }
        GdiFlush();
        m_pictures[size.handle] = Picture{bitmap, size.width, size.height, penvoxdouble::pixelHash(pixels, count)};
    }
}

TestBitmaps::~TestBitmaps()
{
    for (auto& [handle, picture] : m_pictures)
        DeleteObject(static_cast<HBITMAP>(picture.native));
}

win::ComDispatchTarget::BitmapHook TestBitmaps::hook()
{
    // Null stands for an unknown handle. The lambda keeps this, so the TestBitmaps must outlive
    // the adapter that holds the hook.
    return [this](std::int32_t handle) -> void* {
        const auto found = m_pictures.find(handle);
        return found == m_pictures.end() ? nullptr : found->second.native;
    };
}

std::string TestBitmaps::withNativeHandles(const std::string& trace) const
{
    std::string out;
    std::string_view rest = trace;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        pad::TraceLine read = pad::readTraceLine(line);
        auto* crossing = std::get_if<pad::CrossingLine>(&read);
        const pad::ContractRow* row = crossing ? pad::findContractRow(crossing->id) : nullptr;
        bool replaced = false;
        if (row && row->takes(crossing->kind)) {
            const pad::ArgTypes types = row->argumentsOf(crossing->kind);
            for (std::size_t i = 0; i < crossing->args.size() && i < types.size(); ++i) {
                const auto* handle = std::get_if<std::int32_t>(&crossing->args[i]);
                const auto found = handle && types[i] == pad::ArgType::BitmapHandle ? m_pictures.find(*handle) : m_pictures.end();
                if (found != m_pictures.end()) {
                    crossing->args[i] = static_cast<std::int32_t>(reinterpret_cast<std::intptr_t>(found->second.native));
                    replaced = true;
                }
            }
        }
        out += replaced ? pad::formatTraceLine(read) : std::string(line);
        out += '\n';
    }
    return out;
}

} // namespace wintest
