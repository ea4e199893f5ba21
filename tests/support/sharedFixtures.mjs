// The rule of tests/support/SharedFixtures.h for the node tests: a missing
// shared fixture skips the test, except under CI=true, where it fails.
import { existsSync } from 'node:fs';

// For a test's `skip` option: false when every path exists, otherwise the
// reason to skip. Under CI=true a missing path throws instead, which fails
// the test file.
export function skipWithoutSharedFixtures(...paths) {
  const missing = paths.find((path) => !existsSync(path));
  if (missing === undefined) return false;
  const reason = `shared fixture missing: ${missing}`;
  if (process.env.CI === 'true') throw new Error(`${reason} (CI=true needs the shared fixtures)`);
  return reason;
}
