#pragma once
// fabricor-cli twin PROJECT_DIR --live: the twin fed by a packet forwarder as the frames arrive.
#include "twin/GatewayTwin.h"

#include <string>

namespace fabricor::cli {

struct TwinLiveArgs {
    std::string project;
    bool json = false;
    std::string forwarder = "0.0.0.0:1700"; // HOST:PORT to listen on
    std::string knx;                        // HOST[:PORT] of a KNXnet/IP interface; empty: none
    std::string record;                     // events file written as the run goes; empty: none
    std::string state;                      // the kept state; empty: "GatewayTwin.state.json" in the project
    bool fresh = false;                     // start from a fresh state, whatever is kept
    std::string txPower;                    // dBm; empty: the band's
    twin::TwinOptions options;
};

// Runs until SIGINT or SIGTERM; the exit code.
int runTwinLive(const TwinLiveArgs& args);

} // namespace fabricor::cli
