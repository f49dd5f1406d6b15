// The probe: who answers on the service's address before the launcher relies on it.
#pragma once

namespace launcher {

enum class Answerer { Nobody, PostcodeService, BusyPostcodeService, SomethingElse, SilentProgram };

// Who answers on the port: nobody, a postcode service (a result page comes back, or a refusal in its name
// while it is busy), some other program, or a program that does not answer within the probe's limit.
Answerer probe();

} // namespace launcher
