/*
 * Checks the Md5 helper against known digests, each text hashed once in a single update and again
 * in pieces of several sizes.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/md5.h"

TEST(Md5, GivesThePublishedDigestsWholeAndInPieces) {
  struct Case {
    std::string text;
    const char* digest;
  };
  const std::vector<Case> cases = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Md5 whole;
    whole.update(c.text.data(), c.text.size());
    EXPECT_EQ(whole.hexDigest(), c.digest);
    // MD5 works on blocks of 64 bytes, so 63, 64 and 65 end just before, at and just after a
    // block's edge; 1 and 3 fill a block over many calls.
    for (std::size_t piece : {1u, 3u, 63u, 64u, 65u}) {
      Md5 pieces;
      // The last piece may be shorter: 80 characters in pieces of 63 are 63 and 17. The empty text
      // gets no update at all.
      for (std::size_t at = 0; at < c.text.size(); at += piece) {
        pieces.update(c.text.data() + at, std::min(piece, c.text.size() - at));
      }
      EXPECT_EQ(pieces.hexDigest(), c.digest) << "pieces of " << piece;
    }
  }
}
