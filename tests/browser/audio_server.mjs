// An audio server of our own for the engines whose audio context runs only with one (Firefox):
// PulseAudio with a null sink, its sockets and state in a fresh folder, reached through
// PULSE_SERVER. `start()` gives { env, stop } or { missing: why it cannot run here }.
import { spawn } from "node:child_process";
import { existsSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

const kStartMs = 10000;
const delay = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

export async function startAudioServer() {
  const dir = mkdtempSync(join(tmpdir(), "iskarn-pulse-"));
  const socket = join(dir, "native");
  const server = spawn("pulseaudio", ["--daemonize=no", "--exit-idle-time=-1", "-n", "--use-pid-file=no",
    "--load=module-null-sink", `--load=module-native-protocol-unix socket=${socket} auth-anonymous=1`],
  { env: { ...process.env, HOME: dir, XDG_RUNTIME_DIR: dir, PULSE_RUNTIME_PATH: dir }, stdio: ["ignore", "ignore", "pipe"] });
  let said = "";
  let ended = null;
  server.stderr.on("data", (chunk) => { said += chunk; });
  server.on("error", (error) => { ended = error.code === "ENOENT" ? "pulseaudio is not installed (tools/ensure-deps test)" : String(error); });
  server.on("exit", (code) => { ended ??= `pulseaudio ended (${code}): ${said.trim().split("\n").at(-1)}`; });
  const stop = () => {
    server.kill();
    rmSync(dir, { recursive: true, force: true });
  };
  // The server has no way to say it is ready but its socket.
  for (const deadline = Date.now() + kStartMs; !existsSync(socket);) {
    if (ended || Date.now() > deadline) {
      stop();
      return { missing: ended ?? `pulseaudio made no socket within ${kStartMs} ms` };
    }
    await delay(50);
  }
  return { env: { PULSE_SERVER: `unix:${socket}` }, stop };
}
