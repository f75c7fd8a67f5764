// The simulator's event loop: a pseudo-terminal and/or TCP clients, each with
// its own frame splitter, all answered by one analyser model.
#pragma once

#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "device/analyser_model.h"
#include "sim_options.h"

namespace torvel::sim {

class Server {
  public:
    explicit Server(Options options);
    ~Server();
    // Sets up the endpoints; false with a message on standard error when it fails.
    bool start();
    // Serves until `stop` becomes true.
    void run(const volatile bool& stop);

  private:
    struct Peer {
        int fd;
        device::FrameSplitter splitter;
        bool isPty;
        long frames = 0;
    };
    struct Pending {
        device::Millis due;
        int fd;
        device::Bytes bytes;
    };

    device::Millis now() const;
    void handleInput(Peer& peer);
    void answer(Peer& peer, const std::vector<device::ReceivedFrame>& frames);
    void writePending();
    void updateWater();
    void log(const device::FrameRecord& r);
    void dropPeer(int fd);
    // Closes the TCP connections that have had the frames --close-after allows.
    void hangUpDone();

    Options options_;
    device::AnalyserModel model_;
    std::chrono::steady_clock::time_point start_;
    int ptyMaster_ = -1;
    int ptySlave_ = -1;
    int listener_ = -1;
    std::vector<Peer> peers_;
    std::vector<Pending> pending_;
    std::ofstream log_;
};

}  // namespace torvel::sim
