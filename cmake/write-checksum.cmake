# cmake -DINPUT=<file> -DOUTPUT=<file> -P write-checksum.cmake: the SHA-256 of INPUT into OUTPUT.
file(SHA256 "${INPUT}" sum)
file(WRITE "${OUTPUT}" "${sum}\n")
