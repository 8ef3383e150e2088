// A JMS client on ActiveMQ's own client library, for tests: it sees what the broker really
// stores (a text message or a bytes message, priority, delivery mode, properties), which a
// STOMP client cannot tell apart.
//
//   read    URL USER PASSWORD QUEUE WAIT_MS   prints every message the queue holds
//   respond URL USER PASSWORD QUEUE           answers each request on its reply queue, with its
//                                             correlation id, until stdin closes
import java.util.Base64;
import java.util.Enumeration;
import javax.jms.*;
import org.apache.activemq.ActiveMQConnectionFactory;

public class ActiveMqClient {
    public static void main(String[] args) throws Exception {
        ActiveMQConnectionFactory factory = new ActiveMQConnectionFactory(args[2], args[3], args[1]);
        Connection connection = factory.createConnection();
        connection.start();
        Session session = connection.createSession(false, Session.AUTO_ACKNOWLEDGE);
        Queue queue = session.createQueue(args[4]);
        if (args[0].equals("read"))
            read(session, queue, Integer.parseInt(args[5]));
        else
            respond(session, queue);
        connection.close();
    }

    static void read(Session session, Queue queue, int waitMs) throws Exception {
        MessageConsumer consumer = session.createConsumer(queue);
        Message message = consumer.receive(waitMs);
        while (message != null) {
            print(message);
            message = consumer.receive(500);
        }
        System.out.flush();
    }

    static void print(Message message) throws Exception {
        StringBuilder out = new StringBuilder("message\n");
        byte[] body = new byte[0];
        if (message instanceof TextMessage) {
            out.append("kind=text\n");
            String text = ((TextMessage) message).getText();
            body = text == null ? body : text.getBytes("UTF-8");
        } else if (message instanceof BytesMessage) {
            out.append("kind=bytes\n");
            BytesMessage bytes = (BytesMessage) message;
            body = new byte[(int) bytes.getBodyLength()];
            bytes.readBytes(body);
        } else {
            out.append("kind=other\n");
        }
        out.append("priority=").append(message.getJMSPriority()).append('\n');
        out.append("persistent=").append(message.getJMSDeliveryMode() == DeliveryMode.PERSISTENT).append('\n');
        out.append("correlationId=").append(line(message.getJMSCorrelationID())).append('\n');
        out.append("replyTo=").append(message.getJMSReplyTo() == null ? "" : line(message.getJMSReplyTo().toString())).append('\n');
        out.append("expiration=").append(message.getJMSExpiration()).append('\n');
        for (Enumeration<?> names = message.getPropertyNames(); names.hasMoreElements();) {
            String name = (String) names.nextElement();
            out.append("property:").append(name).append('=').append(line(String.valueOf(message.getObjectProperty(name)))).append('\n');
        }
        out.append("body=").append(Base64.getEncoder().encodeToString(body)).append('\n');
        out.append("end\n");
        System.out.print(out);
    }

    static String line(String text) {
        return text == null ? "" : text.replace("\\", "\\\\").replace("\n", "\\n").replace("\r", "\\r");
    }

    static void respond(Session session, Queue queue) throws Exception {
        MessageConsumer consumer = session.createConsumer(queue);
        MessageProducer producer = session.createProducer(null);
        consumer.setMessageListener(request -> {
            try {
                Destination replyTo = request.getJMSReplyTo();
                if (replyTo == null)
                    return;
                String text = request instanceof TextMessage ? ((TextMessage) request).getText() : "";
                TextMessage reply = session.createTextMessage("reply:" + text);
                reply.setJMSCorrelationID(request.getJMSCorrelationID());
                reply.setStringProperty("VimoMessageName", "REPLY");
                producer.send(replyTo, reply);
            } catch (JMSException e) {
                e.printStackTrace();
            }
        });
        System.out.println("ready");
        System.out.flush();
        while (System.in.read() >= 0) {
        }
    }
}
