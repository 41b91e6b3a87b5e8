// crates-tool: the resource models from the command line.
//   crates-tool crd bouncer|minio          print the CustomResourceDefinition
//   crates-tool read bouncer|minio         read one JSON document per stdin line; print per line
//                                          "ok" or "error<TAB><message>"
//   crates-tool service                    a SojuBouncer on stdin -> its Service
//   crates-tool deployment [IMAGE]         a SojuBouncer on stdin -> its Deployment (IMAGE: custom)
// Exit status: 0 done, 1 a document could not be read or its object not built (service,
// deployment; the reason on stderr), 2 usage.
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>

#include "kube/reader.h"
#include "kube/writer.h"
#include "resources/deployment.h"
#include "resources/service.h"
#include "types/minio_instance.h"
#include "types/soju_bouncer.h"

namespace {

using bouncer_operator::types::SojuBouncer;
using infra_operator::types::minioinstance::MinioInstance;

int usage() {
    std::cerr << "usage: crates-tool crd|read bouncer|minio | service | deployment [IMAGE]\n";
    return 2;
}

template <class R>
void read_lines() {
    std::string line;
    while (std::getline(std::cin, line)) {
        auto result = kube::mapping::from_json<R>(line);
        if (result)
            std::cout << "ok\n";
        else
            std::cout << "error\t" << result.error().message << "\n";
    }
}

template <class T>
int print(const kube::Result<T>& object) {
    if (!object) {
        std::cerr << object.error().message << "\n";
        return 1;
    }
    auto text = kube::mapping::to_json_text(object.value());
    if (!text) {
        std::cerr << text.error().message << "\n";
        return 1;
    }
    std::cout << text.value() << "\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    const std::string_view command = argv[1];
    const std::string_view which = argc > 2 ? argv[2] : "";

    if (command == "crd" && argc == 3) {
        if (which == "bouncer")
            std::cout << bouncer_operator::types::custom_resource_definition().dump(2) << "\n";
        else if (which == "minio")
            std::cout << infra_operator::types::minioinstance::custom_resource_definition().dump(2) << "\n";
        else
            return usage();
        return 0;
    }
    if (command == "read" && argc == 3) {
        if (which == "bouncer")
            read_lines<SojuBouncer>();
        else if (which == "minio")
            read_lines<MinioInstance>();
        else
            return usage();
        return 0;
    }
    if ((command == "service" && argc == 2) || (command == "deployment" && argc <= 3)) {
        const std::string text{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
        auto bouncer = kube::mapping::from_json<SojuBouncer>(text);
        if (!bouncer) {
            std::cerr << bouncer.error().message << "\n";
            return 1;
        }
        if (command == "service") return print(bouncer_operator::resources::service::build_service(bouncer.value()));
        bouncer_operator::resources::deployment::ImageSetting image;
        if (argc == 3) image.custom_image = argv[2];
        return print(bouncer_operator::resources::deployment::build_deployment(bouncer.value(), image));
    }
    return usage();
}
