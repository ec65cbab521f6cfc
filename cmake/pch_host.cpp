// Hosts a shared precompiled header; the libraries that reuse it bring the code.
