// Deliberately empty: built as a libcurl.so.4 that has none of libcurl's functions, which the
// test of a launcher that cannot load libcurl finds first.
