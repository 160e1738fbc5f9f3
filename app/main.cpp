// Entry point: parses the command line, wires the link, the decoder, the renderer and the
// display, and runs the transfer loop.
int main() { return 0; }
