// Kinemo's socket client against a sheet that answers with arbitrary bytes: replies missing,
// extra, out of order, events, broken lines, a connection closed at any point. The client
// fails with a LinkError or goes on; it neither crashes nor waits for more than the sheet sent.

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "FuzzFiles.h"
#include "link/Link.h"
#include "link/SocketLink.h"

namespace kl = kinemo::link;

namespace {

int listening() {
    static const int fd = [] {
        const std::string folder = kinemo::fuzz::fuzzFolder();
        ::chmod(folder.c_str(), 0700);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        const std::string path = folder + "/" + kl::kSheetAppName;
        std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
        const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (s < 0 || ::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            ::listen(s, 4) != 0)
            std::abort();
        return s;
    }();
    return fd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const int server = listening();
    // The sheet: every byte at once, then the end of its stream; it reads until Kinemo leaves.
    std::thread sheet([&] {
        const int c = ::accept(server, nullptr, nullptr);
        if (c < 0) return;
        for (std::size_t sent = 0; sent < size;) {
            const ssize_t n = ::send(c, data + sent, size - sent, MSG_NOSIGNAL);
            if (n <= 0) break;
            sent += static_cast<std::size_t>(n);
        }
        ::shutdown(c, SHUT_WR);
        char buf[4096];
        while (::read(c, buf, sizeof buf) > 0) {
        }
        ::close(c);
    });
    try {
        kl::SocketRegistryOptions options;
        options.folder = kinemo::fuzz::fuzzFolder();
        kl::SocketRegistry registry(options);
        auto app = registry.sheetApp();
        auto sheetOf = app->workbook(kl::kWorkbookName)->worksheet(kl::kSheetName);
        sheetOf->writeInt("A1", 45);
        sheetOf->writeReal("B2", 0.5);
        sheetOf->writeInt("ZZZ0", 1);  // refused by the client itself, reported in its turn
        const auto texts = sheetOf->readTexts({"A1", "B2", "C3"});
        if (texts.size() != 3) std::abort();
        sheetOf->readText("F10");
        sheetOf->sync();
    } catch (const kl::LinkError&) {
    }
    sheet.join();
    return 0;
}
