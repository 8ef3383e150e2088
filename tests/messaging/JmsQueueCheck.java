// An independent JMS consumer for the tests: takes one message from a queue through ActiveMQ's
// own client and prints what the broker holds, one "key=value" line each.
// Usage: java -cp <activemq jars> JmsQueueCheck.java <broker url> <queue> <wait ms> [user password]
import java.io.PrintStream;
import java.util.Enumeration;
import javax.jms.*;
import org.apache.activemq.ActiveMQConnectionFactory;

public class JmsQueueCheck {
    public static void main(String[] args) throws Exception {
        PrintStream out = new PrintStream(System.out, true, "UTF-8");
        ConnectionFactory factory = new ActiveMQConnectionFactory(args[0]);
        Connection connection = args.length > 4 ? factory.createConnection(args[3], args[4]) : factory.createConnection();
        try {
            connection.start();
            Session session = connection.createSession(false, Session.AUTO_ACKNOWLEDGE);
            MessageConsumer consumer = session.createConsumer(session.createQueue(args[1]));
            Message m = consumer.receive(Long.parseLong(args[2]));
            if (m == null) {
                out.println("none");
                return;
            }
            out.println("class=" + (m instanceof TextMessage ? "text" : m instanceof BytesMessage ? "bytes" : "other"));
            out.println("priority=" + m.getJMSPriority());
            out.println("persistent=" + (m.getJMSDeliveryMode() == DeliveryMode.PERSISTENT));
            out.println("correlation=" + m.getJMSCorrelationID());
            out.println("expiration=" + m.getJMSExpiration());
            for (Enumeration<?> e = m.getPropertyNames(); e.hasMoreElements();) {
                String name = (String) e.nextElement();
                out.println("prop." + name + "=" + m.getObjectProperty(name));
            }
            if (m instanceof TextMessage)
                out.println("body=" + ((TextMessage) m).getText());
            // A second message would be a report sent twice.
            out.println("more=" + (consumer.receive(200) != null));
        } finally {
            connection.close();
        }
    }
}
